# The dialog frame: the model base, the tab host, the shared reads of boxes, and the one wx view
# that builds any dialog from its table.
target_sources(TavrinDlgs PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/dlgframe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dlgview.cpp)
vantelo_add_test(dialogs_frame_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/dlgframe_test.cpp LIBS TavrinDlgs)
vantelo_add_test(dialogs_frame_gui_tests GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/dlgview_gui_test.cpp
  LIBS TavrinDlgs)
vantelo_add_bench(dialogs_frame_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/dlgview_bench.cpp LIBS TavrinDlgs)
