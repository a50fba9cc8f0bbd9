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
# Compiled alone, outside the unity batch: its kTol is osc_close_kernels_test's.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/osc_range_kernels_test.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

# An independent indicator library, for comparison tests and benchmarks only: its sources stay
# outside the repository (-DVANTELO_TALIB_DIR=<its src/lib folder>) and the program never links it.
set(VANTELO_TALIB_DIR "" CACHE PATH "Reference indicator sources for comparisons (optional)")
if(VANTELO_TALIB_DIR AND (VANTELO_TESTS OR VANTELO_BENCH))
  file(GLOB VANTELO_TALIB_SOURCES ${VANTELO_TALIB_DIR}/src/ta_common/*.c ${VANTELO_TALIB_DIR}/src/ta_func/*.c)
  add_library(osc_reference_lib STATIC EXCLUDE_FROM_ALL ${VANTELO_TALIB_SOURCES})
  target_include_directories(osc_reference_lib SYSTEM PUBLIC ${VANTELO_TALIB_DIR}/include
                             PRIVATE ${VANTELO_TALIB_DIR}/src/ta_common)
  target_compile_options(osc_reference_lib PRIVATE -w -fno-sanitize=all)
  vantelo_add_test(charts_osc_reference_test
    SOURCES ${VANTELO_OSC_KERNEL_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/tests/osc_talib_test.cpp
    LIBS osc_reference_lib)
endif()

vantelo_add_bench(charts_osc_bench
  SOURCES ${VANTELO_OSC_KERNEL_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/bench/osc_bench.cpp)
if(TARGET charts_osc_bench AND TARGET osc_reference_lib)
  target_link_libraries(charts_osc_bench PRIVATE osc_reference_lib)
  target_compile_definitions(charts_osc_bench PRIVATE VANTELO_HAVE_REFERENCE)
endif()

# The frame that reads the rows, and the rows grouped as they are built.
include(${CMAKE_CURRENT_LIST_DIR}/frame.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/rows_momentum.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/rows_range.cmake)
