# The chart stack: panes, script variables and handles, pane properties, menus, replay, markups.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/graphcstack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chartctrlprops.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chartctrlmenus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chartctrlreplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chartctrlmarkups.cpp)

vantelo_add_test(charts_stack_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/stack_fixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/stack_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/stack_pane_test.cpp
  LIBS ZypmsgCharts)

vantelo_add_test(charts_stack_gui_tests GUI
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/stack_fixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/stack_gui_test.cpp
  LIBS ZypmsgCharts)

vantelo_add_bench(charts_stack_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/stack_bench.cpp
  LIBS ZypmsgCharts)
