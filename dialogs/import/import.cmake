# Price-data import: parser templates, the line-parse engine and the day-record save.
target_sources(TavrinDlgs PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/import/parsertemplates.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/import/linereader.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/import/lineparse.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/import/fragmentscan.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/import/dayrecords.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/import/tradeparse.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/import/importmodel.cpp)

if(VANTELO_TESTS)
  vantelo_add_test(dlgimport_tests
    SOURCES
      ${CMAKE_CURRENT_SOURCE_DIR}/import/tests/templates_test.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/import/tests/linereader_test.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/import/tests/lineparse_test.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/import/tests/importmodel_test.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/import/tests/tradeparse_test.cpp
    LIBS TavrinDlgs)
# Compiled alone, outside the unity batch, for names an earlier file of the batch has too:
# tradeparse_test.cpp's Parsed (as in lineparse_test.cpp); importmodel_test.cpp's Yyyymmdd (as in
# lineparse_test.cpp).
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/tradeparse_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/importmodel_test.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  # With the store pane's cache files and paging.
  vantelo_add_test(dlgimport_store_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/import/tests/importstore_test.cpp
    LIBS TavrinDlgs vantelo_datastore)
endif()
if(VANTELO_BENCH)
  vantelo_add_bench(dlgimport_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/import/bench/parse_bench.cpp LIBS TavrinDlgs)
endif()
vantelo_add_fuzz(dlgimport_parse_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/import/fuzz/parse_fuzz.cpp LIBS TavrinDlgs)
vantelo_add_fuzz(dlgimport_trade_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/import/fuzz/tradeparse_fuzz.cpp LIBS TavrinDlgs)
vantelo_add_fuzz_seeds(dlgimport_parse_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/import/fuzz/parse_seeds.cpp LIBS TavrinDlgs)
vantelo_add_fuzz_seeds(dlgimport_trade_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/import/fuzz/tradeparse_seeds.cpp LIBS TavrinDlgs)
