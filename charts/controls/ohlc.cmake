# The price chart pane: stored overlays, detectors and the moving-average lists.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/chartxmannnmgr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chartohlcctrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chartohlcmenus.cpp)

vantelo_add_test(charts_ohlc_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/ohlc_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ohlc_mgr_test.cpp
  LIBS ZypmsgCharts)

vantelo_add_bench(charts_ohlc_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/ohlc_bench.cpp
  LIBS ZypmsgCharts)

vantelo_add_test(charts_ohlc_gui_tests GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ohlc_gui_test.cpp
  LIBS ZypmsgCharts)
