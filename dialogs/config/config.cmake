# Explorer-root, store-structure, market and price data-store dialogs: headless models and tests.
target_sources(TavrinDlgs PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/rootdlgs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/storedlgs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/marketdlg.cpp)
vantelo_add_test(dialogs_config_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/rootdlgs_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/storedlgs_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/marketdlg_test.cpp
  LIBS TavrinDlgs)
# Compiled alone, outside the unity batch, for names an earlier file of the batch has too:
# marketdlg_test.cpp's TempDir (as in storedlgs_test.cpp).
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/marketdlg_test.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
