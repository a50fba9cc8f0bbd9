# Range, level and volatility rows: VORTEX, ATR, CCI, WmR, RSI, StochRSI, Aroon, ADX, Stochastic, Fisher, STDEV.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/rows/osc_vortex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/osc_atr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/osc_cci.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/osc_wmr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/osc_rsi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/osc_aroon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/osc_adx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/osc_sto.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/osc_fisher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/osc_stdev.cpp)

vantelo_add_test(charts_osc_rows_range_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/rows_range_levels_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/rows_range_table_test.cpp
  LIBS ZypmsgCharts)
if(TARGET charts_osc_rows_range_tests)
  target_compile_definitions(charts_osc_rows_range_tests PRIVATE
    VANTELO_OSC_REFERENCE_DIR="${CMAKE_CURRENT_LIST_DIR}/tests/reference")
endif()

# The kernels against tables computed apart from them (tests/reference/osc_reference.py and its
# committed output).
vantelo_add_test(charts_osc_reference_table_test
  SOURCES ${VANTELO_OSC_KERNEL_SOURCES}
          ${CMAKE_CURRENT_LIST_DIR}/tests/osc_reference_table_test.cpp)
if(TARGET charts_osc_reference_table_test)
  target_compile_definitions(charts_osc_reference_table_test PRIVATE
    VANTELO_OSC_REFERENCE_DIR="${CMAKE_CURRENT_LIST_DIR}/tests/reference")
endif()
