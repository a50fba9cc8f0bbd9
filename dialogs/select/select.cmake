# The attachment item selection dialog: model, wx view, tests and the benchmark.
target_sources(TavrinDlgs PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/selectdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/selectview.cpp)
vantelo_add_test(dialogs_select_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/selectdlg_test.cpp LIBS TavrinDlgs)
vantelo_add_test(dialogs_select_gui_tests GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/select_gui_test.cpp
  LIBS TavrinDlgs)
vantelo_add_bench(dialogs_select_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/select_bench.cpp LIBS TavrinDlgs)
