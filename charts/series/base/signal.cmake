# Signal-line series base and its label.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/graphdseriessignal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphlabelsignal.cpp)

vantelo_add_test(charts_series_signal_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/signal_line_test.cpp
  LIBS ZypmsgCharts)
