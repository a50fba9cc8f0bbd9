# The workspace configuration, workspace folder, scan and script-map dialogs.
target_sources(TavrinDlgs PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/wsdlgs.cpp)
vantelo_add_test(dialogs_workspace_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/wsdlgs_test.cpp
  LIBS TavrinDlgs)
