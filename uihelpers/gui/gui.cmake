# Window, clipboard, drawing and application helpers of HalvexMFC.
target_sources(HalvexMFC PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/gui/apphelpers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gui/asker.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gui/broadcast.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gui/clipboard.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gui/ctrlhelpers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gui/gdihelpers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gui/gdirecords.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gui/pendialogs.cpp)

vantelo_add_test(uihelpers_gui_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gui/tests/gui_helpers_test.cpp
  LIBS HalvexMFC)

vantelo_add_test(uihelpers_gui_wx_tests GUI
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gui/tests/gui_wx_test.cpp
  LIBS HalvexMFC)

vantelo_add_fuzz(uihelpers_clipboard_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gui/fuzz/clipboard_fuzz.cpp
  LIBS HalvexMFC)
vantelo_add_fuzz_seeds(uihelpers_clipboard_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gui/fuzz/clipboard_seeds.cpp
  LIBS HalvexMFC)
