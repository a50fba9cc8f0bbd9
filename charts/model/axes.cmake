# Chart object model: axes.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/model/axisscale.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/model/axislabels.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/model/axismenus.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/model/axismenus_wx.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/model/axispage.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/model/axis.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/model/axisdraw.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/model/axisprops.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/model/axislinear.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/model/axislog.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/model/axisperiod.cpp)

if(VANTELO_TESTS)
  vantelo_add_test(axis_scale_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/model/tests/axis_scale_test.cpp LIBS ZypmsgCharts)
  vantelo_add_test(axis_labels_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/model/tests/axis_labels_test.cpp LIBS ZypmsgCharts)
  vantelo_add_test(axis_base_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/model/tests/axis_base_test.cpp LIBS ZypmsgCharts)
  vantelo_add_test(axis_props_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/model/tests/axis_props_test.cpp LIBS ZypmsgCharts)
  vantelo_add_test(axis_kinds_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/model/tests/axis_kinds_test.cpp LIBS ZypmsgCharts)
  vantelo_add_test(axis_gui_tests GUI
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/model/tests/axis_gui_test.cpp LIBS ZypmsgCharts)
endif()
if(VANTELO_BENCH)
  vantelo_add_bench(axis_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/model/bench/axis_bench.cpp LIBS ZypmsgCharts)
endif()
