# The web-update dialogs of OHLCv and index data sets with their download-folder monitor.
target_sources(TavrinDlgs PRIVATE ${CMAKE_CURRENT_LIST_DIR}/webupdate.cpp)
if(VANTELO_TESTS)
  vantelo_add_test(dlgwebupdate_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/webupdate_test.cpp
    LIBS TavrinDlgs)
  vantelo_add_test(dlgwebupdate_gui_tests GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/webupdate_gui_test.cpp
    LIBS TavrinDlgs)
endif()
vantelo_add_bench(dlgwebupdate_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/webupdate_bench.cpp LIBS TavrinDlgs)
