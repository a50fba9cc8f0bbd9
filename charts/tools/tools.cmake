# Drawing tools: the shared base, trend lines, channels, wedges and flags.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/graphdtool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdtoollines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dtoolmenu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dtoolkit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dtoolkinds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolbinding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdtoolfibs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdtoolbars.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdtoolshapes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdtooltext.cpp)

vantelo_add_test(charts_tools_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/dtool_base_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/dtool_lines_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/dtool_placing_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/dtool_png_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/dtool_ohlc_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/dtool_fibs_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/dtool_bars_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/dtool_shapes_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/dtool_text_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/dtool_pages_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/dtool_props_test.cpp
  LIBS ZypmsgCharts)
# Compiled alone, outside the unity batch: helpers of the same names as dtool_bars_test's (UrlSpy,
# Edit, Thrown) and dtool_lines_test's (WarningCount).
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/dtool_shapes_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/dtool_text_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/dtool_pages_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/dtool_props_test.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
if(TARGET charts_tools_tests)
  target_compile_definitions(charts_tools_tests PRIVATE VANTELO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

vantelo_add_test(charts_tools_gui_tests GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/dtool_pages_gui_test.cpp
  LIBS ZypmsgCharts)

vantelo_add_bench(charts_tools_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/dtool_bench.cpp
  LIBS ZypmsgCharts)

vantelo_add_bench(charts_tools_kinds_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/dtool_kinds_bench.cpp
  LIBS ZypmsgCharts)

# Harmonic X-A-B-C-D tools: the shared base and the bullish and bearish twins. Their ratio tables
# and fit state sit with the pattern detectors (series/patterns/htoolalgo.h), which use them too.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/graphhtool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphhtools.cpp
  ${CMAKE_CURRENT_LIST_DIR}/htoolkinds.cpp)

vantelo_add_test(charts_htools_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/htool_tool_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/htool_png_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/htool_props_test.cpp
  LIBS ZypmsgCharts)
# Compiled alone, outside the unity batch: htool_tool_test's kBars.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/htool_props_test.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
if(TARGET charts_htools_tests)
  target_compile_definitions(charts_htools_tests PRIVATE VANTELO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

vantelo_add_bench(charts_htools_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/htool_bench.cpp
  LIBS ZypmsgCharts)

vantelo_add_test(charts_htools_gui_tests GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/htool_gui_test.cpp
  LIBS ZypmsgCharts)

# Fitted curves: the shared base, the linear, exponential, polynomial and LPPL fits.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/dmatrix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdcurve.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdcurvefits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdcurvelppl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dcurvekinds.cpp)

vantelo_add_test(charts_dcurve_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/dcurve_math_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/dcurve_fits_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/dcurve_base_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/dcurve_png_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/dcurve_pages_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/dcurve_reference_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/dcurve_placing_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/dcurve_props_test.cpp
  LIBS ZypmsgCharts)
# Compiled alone, outside the unity batch, for names an earlier file of the batch has too:
# dcurve_base_test.cpp's kDaily (as in dcurve_fits_test.cpp); dcurve_props_test.cpp's Rising.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/dcurve_base_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/dcurve_props_test.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
if(TARGET charts_dcurve_tests)
  target_compile_definitions(charts_dcurve_tests PRIVATE VANTELO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

vantelo_add_bench(charts_dcurve_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/dcurve_bench.cpp
  LIBS ZypmsgCharts)
