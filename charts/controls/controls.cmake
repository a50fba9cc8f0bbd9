# Chart pane windows, the legend strip and the chart stack.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/chartctrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chartctrlpaint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chartctrltools.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphlegend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/panecatalog.cpp)

vantelo_add_test(charts_controls_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/chartctrl_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/chartctrl_paint_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/graphlegend_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/chart_png_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/placing_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/pane_shades_test.cpp
  LIBS ZypmsgCharts)
if(TARGET charts_controls_tests)
  target_compile_definitions(charts_controls_tests PRIVATE VANTELO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

vantelo_add_bench(charts_controls_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/chartctrl_bench.cpp
  LIBS ZypmsgCharts)

vantelo_add_test(charts_controls_gui_tests GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/chartctrl_gui_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/properties_gui_test.cpp
  LIBS ZypmsgCharts)

# The chart stack with what every pane inherits, and the price pane, list their own files.
include(${CMAKE_CURRENT_LIST_DIR}/stack.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ohlc.cmake)

# The indicator panes read from rows.
include(${CMAKE_CURRENT_LIST_DIR}/panes/panes.cmake)
