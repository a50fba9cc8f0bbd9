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

vantelo_add_bench(charts_series_pfigure_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/pfigure_bench.cpp
  LIBS ZypmsgCharts)
