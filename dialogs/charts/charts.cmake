# The chart and chart-axis configuration dialogs: headless models on the frame's tables.
target_sources(TavrinDlgs PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/chartdlgs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/axisdlg.cpp)
vantelo_add_test(dialogs_charts_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/chartdlgs_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/axisdlg_test.cpp
  LIBS TavrinDlgs)
# Compiled alone, outside the unity batch, for names an earlier file of the batch has too:
# axisdlg_test.cpp's Open (as in chartdlgs_test.cpp).
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/axisdlg_test.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
vantelo_add_test(dialogs_charts_gui_tests GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/charts_gui_test.cpp
  LIBS TavrinDlgs)
