# Dialog frame helpers shared by every dialog: ancestry of a settings node, settings blocks on the clipboard.
target_sources(TavrinDlgs PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/common/dlgcommon.cpp)

vantelo_add_test(dialogs_common_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/common/tests/ancestry_test.cpp
  LIBS TavrinDlgs)
vantelo_add_test(dialogs_common_gui_tests GUI
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/common/tests/clipboard_test.cpp
  LIBS TavrinDlgs)
