# The SQL Server data-store configuration and connection dialogs.
target_sources(TavrinDlgs PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/serverdlgs.cpp)
vantelo_add_test(dialogs_server_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/serverdlgs_test.cpp
  LIBS TavrinDlgs)
vantelo_add_test(dialogs_server_gui_tests GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/server_gui_test.cpp
  LIBS TavrinDlgs)
