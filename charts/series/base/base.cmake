# Series and label bases.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/seriescalc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdseries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdseriesdraw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdseriesvalues.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphlabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/labelmenu_wx.cpp)
target_sources(ZypmsgCharts PRIVATE ${CMAKE_CURRENT_LIST_DIR}/seriesform.cpp ${CMAKE_CURRENT_LIST_DIR}/paneaccess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shownhandles.cpp)

vantelo_add_test(charts_series_base_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/seriescalc_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/graphdseries_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/graphlabel_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/stackreceiver.cpp
  LIBS ZypmsgCharts)
# Compiled alone, outside the unity batch, for names an earlier file of the batch has too:
# graphdseries_test.cpp's M (as in seriescalc_test.cpp).
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/graphdseries_test.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

vantelo_add_bench(charts_series_base_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/seriescalc_bench.cpp
  LIBS ZypmsgCharts)
include(${CMAKE_CURRENT_LIST_DIR}/signal.cmake)
