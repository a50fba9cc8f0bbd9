# Index, momentum-structure and advisor series with their labels.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/graphdseriesmsa.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphlabelmsa.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdseriesindex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphlabelindex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdseriesqva.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphlabelqva.cpp)

vantelo_add_test(charts_series_msa_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/msa_test.cpp
  LIBS ZypmsgCharts)

vantelo_add_test(charts_series_index_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/index_test.cpp
  LIBS ZypmsgCharts)

vantelo_add_test(charts_series_qva_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/qva_test.cpp
  LIBS ZypmsgCharts)

vantelo_add_bench(charts_series_others_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/others_bench.cpp
  LIBS ZypmsgCharts)
