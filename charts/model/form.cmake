# Chart object model: the chart pane and its containers.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/graphformgeom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphformpaint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphformreplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphcontainers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphshades.cpp)

vantelo_add_test(charts_form_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/form_geometry_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/form_containers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/form_structure_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/form_layout_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/form_paint_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/form_replay_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/form_shades_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/form_png_test.cpp
  LIBS ZypmsgCharts)

vantelo_add_bench(charts_form_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/form_bench.cpp
  LIBS ZypmsgCharts)
