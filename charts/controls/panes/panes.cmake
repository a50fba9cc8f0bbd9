# Indicator panes: one frame read from a row per member, and the registry by type name.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/indicatorctrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/panekinds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/indicatorrows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/volumepanes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remainingrows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pfigurepane.cpp)

vantelo_add_test(charts_panes_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/panes_rows_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/panes_routing_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/panes_paint_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/volume_panes_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/remaining_panes_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/pfigure_pane_test.cpp
  LIBS ZypmsgCharts)
# Compiled alone, outside the unity batch, for names an earlier file of the batch has too:
# remaining_panes_test.cpp's MarkupLabel (as in panes_routing_test.cpp).
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/remaining_panes_test.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
if(TARGET charts_panes_tests)
  target_compile_definitions(charts_panes_tests PRIVATE VANTELO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

vantelo_add_test(charts_panes_gui_tests GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/panes_gui_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/pfigure_gui_test.cpp
  LIBS ZypmsgCharts)
# Compiled alone, outside the unity batch, for names an earlier file of the batch has too:
# pfigure_gui_test.cpp's kW (as in panes_gui_test.cpp).
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/pfigure_gui_test.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
if(TARGET charts_panes_gui_tests)
  target_compile_definitions(charts_panes_gui_tests PRIVATE VANTELO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

vantelo_add_bench(charts_panes_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/panes_bench.cpp
  LIBS ZypmsgCharts charts_osc_host)
