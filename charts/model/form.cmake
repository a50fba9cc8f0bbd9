# Chart object model: the chart pane and its containers.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/graphformgeom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphcontainers.cpp)

vantelo_add_test(charts_form_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/form_geometry_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/form_containers_test.cpp
  LIBS ZypmsgCharts)
