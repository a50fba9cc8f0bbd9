# Chart object model: objects, price data set, replay cursor, library statics.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/graphobject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphstatics.cpp)

vantelo_add_test(charts_core_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/graphobject_test.cpp
  LIBS ZypmsgCharts)
