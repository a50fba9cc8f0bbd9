# Chart markups: the base and its message frame, events, shades, announcements, time lines,
# dividends, portfolio trades and model trades.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/graphmarkup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphmarkupboxes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphmarkupevents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphmarkupshades.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphmarkupannounce.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphmarkuptrades.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphlabeltrades.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphmarkupdivns.cpp)

vantelo_add_test(charts_markups_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/markup_base_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/markup_paint_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/markup_frame_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/markup_png_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/trades_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/trades_frame_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/divns_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/trade_png_test.cpp
  LIBS ZypmsgCharts)
# Compiled alone, outside the unity batch: trades_frame_test's FakePane and trade_png_test's MakeBars
# and Layout have the names of markup_frame_test's and markup_png_test's.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/trades_frame_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/trade_png_test.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
if(TARGET charts_markups_tests)
  target_compile_definitions(charts_markups_tests PRIVATE VANTELO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

vantelo_add_test(charts_markups_gui_tests GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/markup_pages_gui_test.cpp
  LIBS ZypmsgCharts)

vantelo_add_bench(charts_markups_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/markups_bench.cpp
  LIBS ZypmsgCharts)

vantelo_add_bench(charts_trades_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/trades_bench.cpp
  LIBS ZypmsgCharts)
