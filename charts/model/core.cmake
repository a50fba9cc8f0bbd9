# Chart object model: objects, price data set, replay cursor, library statics.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/graphobject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ohlcvsdset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ohlcvscurs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphstatics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphsvrdseriesob.cpp)

vantelo_add_test(charts_core_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/graphobject_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/ohlcvsdset_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/ohlcvsdset_load_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/ohlcvscurs_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/graphstatics_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/graphdset_test.cpp
  LIBS ZypmsgCharts)

vantelo_add_test(charts_core_gui_tests GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/graphobject_gui_test.cpp
  LIBS ZypmsgCharts)

vantelo_add_bench(charts_core_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/ohlcvs_bench.cpp
  LIBS ZypmsgCharts)
