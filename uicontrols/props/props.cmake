# The properties pane, its grid items and value dialogs.
target_sources(ZypmsgMFC PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/props/propsmodel.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/props/propitems.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/props/propdialogs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/props/zypropertieswnd.cpp)

if(VANTELO_TESTS)
  vantelo_add_test(zypprops_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/props/tests/props_test.cpp LIBS ZypmsgMFC)
  vantelo_add_test(zypprops_gui_tests GUI
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/props/tests/props_gui_test.cpp LIBS ZypmsgMFC)
endif()
if(VANTELO_BENCH)
  vantelo_add_bench(zypprops_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/props/bench/props_fill_bench.cpp LIBS ZypmsgMFC)
endif()
