# Point-and-figure series, label and drawing.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/pfigurecalc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdseriespfigure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdseriespfiguredraw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphlabelpfigure.cpp)

vantelo_add_test(charts_series_pfigure_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/pfigure_calc_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/pfigure_series_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/pfigure_draw_test.cpp
  LIBS ZypmsgCharts)
# Compiled alone, outside the unity batch, for names an earlier file of the batch has too:
# pfigure_draw_test.cpp's Rig (as in pfigure_series_test.cpp).
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/pfigure_draw_test.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

vantelo_add_bench(charts_series_pfigure_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/pfigure_bench.cpp
  LIBS ZypmsgCharts)
