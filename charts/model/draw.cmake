# Chart object model: drawing and formatting helpers.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/graphdraw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdrawcolor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdrawgeom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphformat.cpp)

vantelo_add_test(charts_draw_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/draw_geom_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/draw_paint_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/draw_format_test.cpp
  LIBS ZypmsgCharts)

vantelo_add_bench(charts_draw_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/draw_bench.cpp
  LIBS ZypmsgCharts)
