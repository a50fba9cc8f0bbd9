# Oscillators: compute kernels, the table of rows and the series frame.

# The kernels include nothing of wx, Halvex or the canvas: their tests compile them directly.
vantelo_add_test(charts_osc_kernels_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/osc_common_test.cpp)
