# Oscillators: compute kernels, the table of rows and the series frame.
set(VANTELO_OSC_KERNEL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/kernels/osc_averages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kernels/osc_rates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kernels/osc_slope.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kernels/osc_ranges.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kernels/osc_levels.cpp)
target_sources(ZypmsgCharts PRIVATE ${VANTELO_OSC_KERNEL_SOURCES})

# The kernels include nothing of wx, Halvex or the canvas: their tests compile them directly.
vantelo_add_test(charts_osc_kernels_test
  SOURCES ${VANTELO_OSC_KERNEL_SOURCES}
          ${CMAKE_CURRENT_LIST_DIR}/tests/osc_common_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/osc_close_kernels_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/osc_range_kernels_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/osc_generic_test.cpp)
