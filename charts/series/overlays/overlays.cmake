# Price overlays: compute kernels and their rows on the oscillator frame.
set(VANTELO_OVL_KERNEL_SOURCES ${CMAKE_CURRENT_LIST_DIR}/kernels/ovl_kernels.cpp)
target_sources(ZypmsgCharts PRIVATE ${VANTELO_OVL_KERNEL_SOURCES})

# The kernels include nothing of wx, Halvex or the canvas: their tests compile them directly.
vantelo_add_test(charts_ovl_kernels_test
  SOURCES ${VANTELO_OVL_KERNEL_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/tests/ovl_kernels_test.cpp)
if(TARGET charts_ovl_kernels_test)
  target_compile_definitions(charts_ovl_kernels_test PRIVATE
    VANTELO_OVL_REFERENCE_DIR="${CMAKE_CURRENT_LIST_DIR}/tests/reference"
    VANTELO_OSC_REFERENCE_DIR="${CMAKE_CURRENT_LIST_DIR}/../oscillators/tests/reference")
endif()

