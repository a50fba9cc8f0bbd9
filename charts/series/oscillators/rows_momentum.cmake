# Momentum, rate-of-change and trend rows: PMO, TRIX, KST, TSI, Ratio, Coppock, ROC, SLOPE, DPO.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/rows/osc_coppock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/osc_dpo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/osc_kst.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/osc_pmo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/osc_roc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/osc_slope.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/osc_trix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/osc_tsi.cpp)

vantelo_add_test(charts_osc_rows_momentum_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/rows_momentum_coppock_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/rows_momentum_dpo_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/rows_momentum_kst_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/rows_momentum_pmo_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/rows_momentum_roc_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/rows_momentum_slope_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/rows_momentum_trix_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/rows_momentum_tsi_test.cpp
  LIBS ZypmsgCharts charts_osc_host)

vantelo_add_test(charts_osc_rows_momentum_gui_tests GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/rows_momentum_slope_page_gui_test.cpp
  LIBS ZypmsgCharts charts_osc_host)
