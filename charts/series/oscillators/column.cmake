# A chart column of real oscillator panes: its picture under a display, and its repaint benchmark.
vantelo_add_test(charts_osc_column_gui_tests GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/osc_column_gui_test.cpp
  LIBS ZypmsgCharts charts_osc_host)
if(TARGET charts_osc_column_gui_tests)
  target_compile_definitions(charts_osc_column_gui_tests PRIVATE VANTELO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

vantelo_add_bench(charts_osc_repaint_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/osc_repaint_bench.cpp
  LIBS ZypmsgCharts charts_osc_host)
