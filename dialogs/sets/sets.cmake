# The list editors of dated item sets, trade sets and window-size presets, the data-set property
# dialogs, and the one way they open stored addresses.
target_sources(TavrinDlgs PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/setlist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/datedsets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tradedlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/presetsdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resizegeom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/openaddress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dsetdlgs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/setwx.cpp)
vantelo_add_test(dialogs_sets_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/setlist_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/setrename_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/resizing_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/dsetdlgs_test.cpp
  LIBS TavrinDlgs)
# Compiled alone, outside the unity batch, for names an earlier file of the batch has too:
# resizing_test.cpp's Rig (as in setlist_test.cpp); dsetdlgs_test.cpp's Rig (as in setlist_test.cpp).
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/resizing_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/dsetdlgs_test.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
vantelo_add_test(dialogs_sets_gui_tests GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/sets_gui_test.cpp
  LIBS TavrinDlgs)
vantelo_add_bench(dialogs_sets_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/setlist_bench.cpp LIBS TavrinDlgs)
