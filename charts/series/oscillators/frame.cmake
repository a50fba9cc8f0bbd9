# The oscillator frame, its host pane and the MACD and PPO rows.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/frame/oscrow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame/oscholders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame/oscseries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame/osclabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/osc_macd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/osc_ppo.cpp)

vantelo_add_test(charts_osc_frame_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/frame_macd_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/frame_script_test.cpp
  LIBS ZypmsgCharts)
