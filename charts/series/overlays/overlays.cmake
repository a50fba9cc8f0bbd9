# Price overlays: compute kernels and their rows on the oscillator frame.
set(VANTELO_OVL_KERNEL_SOURCES ${CMAKE_CURRENT_LIST_DIR}/kernels/ovl_kernels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kernels/ovl_adaptive.cpp ${CMAKE_CURRENT_LIST_DIR}/kernels/ovl_averages.cpp)
target_sources(ZypmsgCharts PRIVATE ${VANTELO_OVL_KERNEL_SOURCES})

# The kernels include nothing of wx, Halvex or the canvas: their tests compile them directly.
vantelo_add_test(charts_ovl_kernels_test
  SOURCES ${VANTELO_OVL_KERNEL_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/tests/ovl_kernels_test.cpp)
if(TARGET charts_ovl_kernels_test)
  target_compile_definitions(charts_ovl_kernels_test PRIVATE
    VANTELO_OVL_REFERENCE_DIR="${CMAKE_CURRENT_LIST_DIR}/tests/reference"
    VANTELO_OSC_REFERENCE_DIR="${CMAKE_CURRENT_LIST_DIR}/../oscillators/tests/reference")
endif()

# The rows on the oscillator frame.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/rows/ovl_common.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/ovl_bb.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/ovl_chandelier.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/ovl_donchian.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/ovl_ichimoku.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/ovl_keltner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/ovl_kama.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/ovl_mama.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/ovl_sar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/ovl_tdma.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/ovl_zigzag.cpp)

# The moving averages (single, multiple, rainbow) and the pivot points.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/averages/ovl_xmannn.cpp
  ${CMAKE_CURRENT_LIST_DIR}/averages/ovl_fans.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pivots/ovl_pivot.cpp)

vantelo_add_test(charts_ovl_frame_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ovl_frame_test.cpp
  LIBS ZypmsgCharts)

# The price pane with the overlays, and its picture.
vantelo_add_test(charts_ovl_pane_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ovl_pane_test.cpp
  LIBS ZypmsgCharts)
if(TARGET charts_ovl_pane_tests)
  target_compile_definitions(charts_ovl_pane_tests PRIVATE VANTELO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

vantelo_add_bench(charts_ovl_bench
  SOURCES ${VANTELO_OVL_KERNEL_SOURCES} ${VANTELO_OSC_KERNEL_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/bench/ovl_bench.cpp)
if(TARGET charts_ovl_bench AND TARGET osc_reference_lib)
  target_link_libraries(charts_ovl_bench PRIVATE osc_reference_lib)
  target_compile_definitions(charts_ovl_bench PRIVATE VANTELO_HAVE_REFERENCE)
endif()

# The comparison with the independent indicator library (see the oscillators' list).
if(TARGET osc_reference_lib AND VANTELO_TESTS)
  vantelo_add_test(charts_ovl_reference_test
    SOURCES ${VANTELO_OVL_KERNEL_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/tests/ovl_talib_test.cpp
    LIBS osc_reference_lib)
endif()

vantelo_add_bench(charts_ovl_repaint_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/ovl_repaint_bench.cpp
  LIBS ZypmsgCharts)

vantelo_add_test(charts_ovl_averages_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ovl_averages_test.cpp
  LIBS ZypmsgCharts)

# The moving averages on the price pane, and their picture.
vantelo_add_test(charts_ovl_ma_pane_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ovl_ma_pane_test.cpp
  LIBS ZypmsgCharts)
if(TARGET charts_ovl_ma_pane_tests)
  target_compile_definitions(charts_ovl_ma_pane_tests PRIVATE VANTELO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

vantelo_add_bench(charts_ovl_fans_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/ovl_fans_bench.cpp
  LIBS ZypmsgCharts)
