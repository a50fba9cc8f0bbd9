# Series that show prices directly: price and price bars.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/graphdseriesbars.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdseriesohlcv.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdseriesohlcvdraw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphlabelohlc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdseriespbars.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphlabelpbars.cpp)

vantelo_add_test(charts_series_price_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/ohlcv_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/price_png_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/label_paste_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../base/tests/stackreceiver.cpp
  LIBS ZypmsgCharts)
if(TARGET charts_series_price_tests)
  target_compile_definitions(charts_series_price_tests PRIVATE VANTELO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

vantelo_add_bench(charts_series_price_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/price_bench.cpp
  LIBS ZypmsgCharts)

vantelo_add_test(charts_series_price_gui_tests GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/labelmenu_gui_test.cpp
  LIBS ZypmsgCharts)
# Point-and-figure and the index, momentum-structure and advisor series keep lists of their own.
include(${CMAKE_CURRENT_LIST_DIR}/pfigure.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/others.cmake)
