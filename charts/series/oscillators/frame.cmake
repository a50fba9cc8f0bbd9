# The oscillator frame and the MACD and PPO rows.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/frame/oscrow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame/oscholders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame/oscseries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame/osclabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/osc_macd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/osc_ppo.cpp)

# The generic host pane of any oscillator row, for tests and benchmarks only.
if(VANTELO_TESTS OR VANTELO_BENCH)
  add_library(charts_osc_host STATIC ${CMAKE_CURRENT_LIST_DIR}/tests/oschostpane.cpp)
  target_link_libraries(charts_osc_host PUBLIC ZypmsgCharts)
endif()

vantelo_add_test(charts_osc_frame_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/frame_macd_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/frame_script_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/frame_draw_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/frame_rows_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/frame_table_test.cpp
  LIBS ZypmsgCharts)
if(TARGET charts_osc_frame_tests)
  target_compile_definitions(charts_osc_frame_tests PRIVATE VANTELO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

# The comparison with the independent indicator library (see oscillators.cmake).
if(TARGET osc_reference_lib AND VANTELO_TESTS)
  vantelo_add_test(charts_osc_frame_reference_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/frame_talib_test.cpp
    LIBS ZypmsgCharts osc_reference_lib)
endif()

vantelo_add_bench(charts_osc_frame_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/frame_bench.cpp
  LIBS ZypmsgCharts)

vantelo_add_test(charts_osc_frame_gui_tests GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/frame_page_gui_test.cpp
  LIBS ZypmsgCharts)
