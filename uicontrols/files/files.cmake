# Drag and drop of files, file helpers and folder enumeration (paths relative to uicontrols/).
target_sources(ZypmsgMFC PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/files/dragdrop.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/files/dragitems.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/files/droptarget.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/files/filehelpers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/files/enumfiles.cpp)

vantelo_add_test(zypmsgmfc_files_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/files/tests/urilist_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/files/tests/dragdrop_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/files/tests/filehelpers_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/files/tests/enumfiles_test.cpp
  LIBS ZypmsgMFC)
# A real window with the drop target on it (run under xvfb-run).
vantelo_add_test(zypmsgmfc_files_gui_tests GUI
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/files/tests/droptarget_gui_test.cpp
  LIBS ZypmsgMFC)

vantelo_add_fuzz(zypmsgmfc_dropdata_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/files/fuzz/dropdata_fuzz.cpp
  LIBS ZypmsgMFC)
vantelo_add_fuzz_seeds(zypmsgmfc_dropdata_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/files/fuzz/dropdata_seeds.cpp
  LIBS ZypmsgMFC)
