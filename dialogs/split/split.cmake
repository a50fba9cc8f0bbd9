# Stock split dialog: the headless model (no wxWidgets) and its tests.
target_sources(TavrinDlgs PRIVATE ${CMAKE_CURRENT_LIST_DIR}/splitdlg.cpp)
# The model stays headless: compiled alone, without the wx header and outside the unity batches
# (a batch would hand it the wx headers of its neighbours).
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/splitdlg.cpp PROPERTIES SKIP_PRECOMPILE_HEADERS ON
  SKIP_UNITY_BUILD_INCLUSION ON)
vantelo_add_test(split_dialog_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/splitdlg_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/splitframe_test.cpp
  LIBS TavrinDlgs)
# Both tests have a FakeControls of their own.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/splitframe_test.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# The split dialog on the frame (its view is the frame's one wx view).
target_sources(TavrinDlgs PRIVATE ${CMAKE_CURRENT_LIST_DIR}/splitframe.cpp)
