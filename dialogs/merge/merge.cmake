# The check of incoming trees and the bulk merge dialog: model, wx view and tests.
target_sources(TavrinDlgs PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/incomingtree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bulkmerge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bulkmergeview.cpp)
vantelo_add_test(dialogs_merge_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/bulkmerge_test.cpp LIBS TavrinDlgs)
vantelo_add_test(dialogs_merge_gui_tests GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/bulkmerge_gui_test.cpp
  LIBS TavrinDlgs)
