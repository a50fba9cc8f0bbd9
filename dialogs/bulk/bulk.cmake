# Bulk imports: one end-of-day file into every data set, and short-position reports.
target_sources(TavrinDlgs PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/bulk/bulkimport.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bulk/bulkohlcv.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bulk/bulkshorts.cpp)

if(VANTELO_TESTS)
  vantelo_add_test(dlgbulk_tests
    SOURCES
      ${CMAKE_CURRENT_SOURCE_DIR}/bulk/tests/bulkohlcv_test.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/bulk/tests/bulkshorts_test.cpp
    LIBS TavrinDlgs vantelo_datastore
    LONG_SUITES BulkOHLCv)
endif()
if(VANTELO_BENCH)
  vantelo_add_bench(dlgbulk_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bulk/bench/bulk_bench.cpp
    LIBS TavrinDlgs vantelo_datastore)
endif()
