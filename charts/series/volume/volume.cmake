# Volume oscillators: compute kernels and their rows on the oscillator frame.
set(VANTELO_VOL_KERNEL_SOURCES ${CMAKE_CURRENT_LIST_DIR}/kernels/vol_kernels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kernels/volbars.cpp)
target_sources(ZypmsgCharts PRIVATE ${VANTELO_VOL_KERNEL_SOURCES})

# The kernels include nothing of wx, Halvex or the canvas: their tests compile them directly.
vantelo_add_test(charts_vol_kernels_test
  SOURCES ${VANTELO_VOL_KERNEL_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/tests/vol_kernels_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/volbars_kernels_test.cpp)
# Compiled alone, outside the unity batch, for names an earlier file of the batch has too:
# volbars_kernels_test.cpp's M (as in vol_kernels_test.cpp).
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/volbars_kernels_test.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
if(TARGET charts_vol_kernels_test)
  target_compile_definitions(charts_vol_kernels_test PRIVATE
    VANTELO_VOL_REFERENCE_DIR="${CMAKE_CURRENT_LIST_DIR}/tests/reference")
endif()

# The comparison with the independent indicator library (see the oscillators' list).
if(TARGET osc_reference_lib AND VANTELO_TESTS)
  vantelo_add_test(charts_vol_reference_test
    SOURCES ${VANTELO_VOL_KERNEL_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/tests/vol_talib_test.cpp
    LIBS osc_reference_lib)
endif()

# The rows on the oscillator frame.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/rows/vol_obv.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/vol_chaikin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/vol_cmf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/vol_efi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/vol_mfi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rows/vol_pvo.cpp)

# The bar-drawn series (volume, short positions) and the price bands.
target_sources(ZypmsgCharts PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/bars/volbarholders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bars/graphdseriesvolume.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bars/graphlabelvolume.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bars/graphdseriesshorts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bars/graphlabelshorts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bands/graphdseriespbands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bands/graphlabelpbands.cpp)

vantelo_add_test(charts_vol_frame_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/vol_frame_test.cpp
  LIBS ZypmsgCharts)
if(TARGET charts_vol_frame_tests)
  target_compile_definitions(charts_vol_frame_tests PRIVATE
    VANTELO_VOL_REFERENCE_DIR="${CMAKE_CURRENT_LIST_DIR}/tests/reference")
endif()

# The bar-drawn series and the bands on a bare form.
vantelo_add_test(charts_volbars_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/volbars_series_test.cpp
  LIBS ZypmsgCharts)

# The panes under a display, and their picture.
vantelo_add_test(charts_vol_panes_gui_tests GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/vol_panes_gui_test.cpp
  LIBS ZypmsgCharts)
if(TARGET charts_vol_panes_gui_tests)
  target_compile_definitions(charts_vol_panes_gui_tests PRIVATE VANTELO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

vantelo_add_test(charts_volbars_gui_tests GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/volbars_panes_gui_test.cpp
  LIBS ZypmsgCharts)
if(TARGET charts_volbars_gui_tests)
  target_compile_definitions(charts_volbars_gui_tests PRIVATE VANTELO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

# Speed: the kernels (against the reference library when it is there) and the rows on the frame.
vantelo_add_bench(charts_vol_bench
  SOURCES ${VANTELO_VOL_KERNEL_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/bench/vol_bench.cpp)
if(TARGET charts_vol_bench AND TARGET osc_reference_lib)
  target_link_libraries(charts_vol_bench PRIVATE osc_reference_lib)
  target_compile_definitions(charts_vol_bench PRIVATE VANTELO_HAVE_REFERENCE)
endif()
vantelo_add_bench(charts_vol_frame_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/vol_frame_bench.cpp
  LIBS ZypmsgCharts)
vantelo_add_bench(charts_volbars_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/volbars_bench.cpp
  LIBS ZypmsgCharts charts_osc_host)
