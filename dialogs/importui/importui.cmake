# The import dialogs on wx over their models, the parser manager and the AI query addresses.
target_sources(TavrinDlgs PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/parsersdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/aiurlsdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/importdlgs.cpp)
if(VANTELO_TESTS)
  vantelo_add_test(dlgimportui_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/parsersdlg_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/aiurls_test.cpp
    LIBS TavrinDlgs)
# Compiled alone, outside the unity batch, for names an earlier file of the batch has too: aiurls_test.cpp's
# D (as in parsersdlg_test.cpp).
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/aiurls_test.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endif()
if(VANTELO_TESTS)
  vantelo_add_test(dlgimportui_gui_tests GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/importui_gui_test.cpp
    LIBS TavrinDlgs vantelo_datastore
    LONG_SUITES ImportViews)
endif()
vantelo_add_bench(dlgimportui_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/importui_bench.cpp
  LIBS TavrinDlgs vantelo_datastore)
