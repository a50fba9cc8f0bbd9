# Pattern detectors of the price pane: the harmonic-pattern, candlestick-reversal and DeMark
# series, their labels, and the pure kernels under them.
set(VANTELO_PATTERN_KERNEL_SOURCES ${CMAKE_CURRENT_LIST_DIR}/candlekernel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tdkernel.cpp)
target_sources(ZypmsgCharts PRIVATE ${VANTELO_PATTERN_KERNEL_SOURCES}
  ${CMAKE_CURRENT_LIST_DIR}/patternparts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdseriesreversals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphlabelreversals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reversalpages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdseriestdemark.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphlabeltdemark.cpp
  ${CMAKE_CURRENT_LIST_DIR}/htoolalgo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/harmonickernel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdseriesharmonics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphlabelharmonics.cpp)

# The kernels include nothing of wx, Halvex or the canvas: their tests compile them directly.
vantelo_add_test(charts_pattern_kernels_test
  SOURCES ${VANTELO_PATTERN_KERNEL_SOURCES}
    ${CMAKE_CURRENT_LIST_DIR}/harmonickernel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/htoolalgo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/candlekernel_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/tdkernel_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/harmonickernel_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/htool_algo_test.cpp)
# Compiled alone, outside the unity batch: their tables and constants (kBullish, kBearish, kMissing,
# KindTable) have the names of the kernels' own.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/candlekernel_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/tdkernel_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/harmonickernel_test.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

# The series and labels on a bare form, off screen.
vantelo_add_test(charts_pattern_series_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/reversals_series_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/tdemark_series_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/harmonics_series_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/harmonics_label_test.cpp
  LIBS ZypmsgCharts)
# Compiled alone, outside the unity batch: reversals_series_test's and tdemark_series_test's Rig, Calls
# and kDay have the names of the harmonics fixture's, which the harmonics tests use unqualified.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/reversals_series_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/tdemark_series_test.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

# The price pane with the detectors, and its picture.
vantelo_add_test(charts_pattern_pane_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/patterns_pane_test.cpp
  LIBS ZypmsgCharts)
if(TARGET charts_pattern_pane_tests)
  target_compile_definitions(charts_pattern_pane_tests PRIVATE VANTELO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

# A real price pane under a display: the labels' menus from right clicks, the pages, the picture.
vantelo_add_test(charts_pattern_gui_tests GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/patterns_gui_test.cpp
  LIBS ZypmsgCharts ${CMAKE_DL_LIBS})
if(TARGET charts_pattern_gui_tests)
  target_compile_definitions(charts_pattern_gui_tests PRIVATE VANTELO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

# Speed: the kernels (against the reference library when it is there) and the drawing.
vantelo_add_bench(charts_pattern_bench
  SOURCES ${VANTELO_PATTERN_KERNEL_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/bench/patterns_bench.cpp)
if(TARGET charts_pattern_bench AND TARGET osc_reference_lib)
  target_link_libraries(charts_pattern_bench PRIVATE osc_reference_lib)
  target_compile_definitions(charts_pattern_bench PRIVATE VANTELO_HAVE_REFERENCE)
endif()
vantelo_add_bench(charts_pattern_draw_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/patterns_draw_bench.cpp
  LIBS ZypmsgCharts)

# Handles of pattern objects from the stack that shows the series.
vantelo_add_test(charts_pattern_stack_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/controls/tests/stack_fixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/patterns_stack_test.cpp
  LIBS ZypmsgCharts)
# Speed of the harmonic-pattern search, the series' pass and its painting.
vantelo_add_bench(charts_harmonics_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/harmonics_bench.cpp
  LIBS ZypmsgCharts)
