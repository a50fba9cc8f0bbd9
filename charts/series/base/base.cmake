# Series and label bases.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/seriescalc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdseries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdseriesdraw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdseriesvalues.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphlabel.cpp)
# The pane's own sources may not be part of this build yet.
target_sources(ZypmsgCharts PRIVATE ${CMAKE_CURRENT_LIST_DIR}/seriesform.cpp ${CMAKE_CURRENT_LIST_DIR}/paneaccess.cpp)
if(NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/../../model/graphform.cpp)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/paneaccess.cpp PROPERTIES COMPILE_DEFINITIONS SERIES_PANE_PENDING)
endif()

vantelo_add_test(charts_series_base_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/seriescalc_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/graphdseries_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/graphlabel_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/stackreceiver.cpp
  LIBS ZypmsgCharts)

vantelo_add_bench(charts_series_base_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/seriescalc_bench.cpp
  LIBS ZypmsgCharts)
