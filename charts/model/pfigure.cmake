# Point-and-figure axes and the axis drop dialog.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/axispfigure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/axisdropdlgmodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/axisdropdlg.cpp)

if(VANTELO_TESTS)
  vantelo_add_test(charts_model_pfigure_tests
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/tests/pfigure_axes_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/pfigure_dropdlg_test.cpp
    LIBS ZypmsgCharts)
  vantelo_add_test(charts_model_pfigure_gui_tests GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/pfigure_dropdlg_gui_test.cpp
    LIBS ZypmsgCharts)
endif()
