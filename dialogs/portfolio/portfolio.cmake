# Portfolio and model files: the tree module, and the contract, sell allocation and booking dialogs
# as headless models on the frame's tables.
target_sources(TavrinDlgs PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/foliotree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/foliodlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/contractdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/selldlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bookingdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/accountdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folderdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paymentdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/modeltradedlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tradeimport.cpp)
vantelo_add_test(dialogs_portfolio_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/foliotree_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/foliodlgs_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/foliodlgs2_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/modeltradedlg_test.cpp
  LIBS TavrinDlgs)
# Compiled alone, outside the unity batch, for names an earlier file of the batch has too:
# foliodlgs2_test.cpp's Open (as in foliodlgs_test.cpp); foliodlgs_test.cpp's kMar15 (as in
# foliotree_test.cpp).
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/foliodlgs2_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/foliodlgs_test.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
vantelo_add_test(dialogs_portfolio_gui_tests GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/portfolio_gui_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/tradeimport_gui_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/modeltradedlg_gui_test.cpp
  LIBS TavrinDlgs)
# Compiled alone, outside the unity batch, for names an earlier file of the batch has too:
# modeltradedlg_gui_test.cpp's Choose, Key (as in portfolio_gui_test.cpp, tradeimport_gui_test.cpp).
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/modeltradedlg_gui_test.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
vantelo_add_bench(dialogs_portfolio_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/foliotree_bench.cpp LIBS TavrinDlgs)
# The tree module alone, so the fuzz build needs no windows.
vantelo_add_fuzz(dialogs_portfolio_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/foliotree_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/foliotree.cpp
  LIBS halvex)
vantelo_add_fuzz_seeds(dialogs_portfolio_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/foliotree_seeds.cpp LIBS halvex)
vantelo_add_bench(dialogs_tradeimport_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/tradeimport_bench.cpp LIBS TavrinDlgs)
