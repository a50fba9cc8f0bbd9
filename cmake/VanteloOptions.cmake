# Build flavours: the test build is Debug with ASan and UBSan; Release runs the program and benchmarks.
option(VANTELO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(VANTELO_TSAN "Build with ThreadSanitizer" OFF)
# UBSan alone, meant for clang (CC=clang CXX=clang++): clang also checks the alignment of packed
# system records, which gcc lets pass.
option(VANTELO_UBSAN "Build with UndefinedBehaviorSanitizer only" OFF)
option(VANTELO_TESTS "Build the tests" ON)
option(VANTELO_BENCH "Build the benchmarks" OFF)
option(VANTELO_FUZZ "Build the fuzz targets (clang)" OFF)

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# gcc 12 optimising reports overlapping copies inside std::string's own code wherever a short string
# is assigned, appended or inserted (gcc bugs 105329 and 105651, mended in gcc 13): noise, never ours.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-Wno-restrict>)
endif()
# clang's -Wall holds checks gcc's has not; the code is kept to gcc's set, so these stay off:
# - overloaded-virtual: the peer message's Print(FILE*) stands beside its record base's
#   Print(FILE*, depth, flags), each called as its own;
# - inconsistent-missing-override: some drawing tool classes mark an override `virtual` only;
# - unused-private-field: a store helper keeps its context pointer without reading it yet;
# - potentially-evaluated-expression: `typeid(*p)` on a polymorphic pointer is the intended check;
# - bitwise-instead-of-logical: the series kernels join plain tests with `&` on purpose, without a
#   branch;
# - unused-lambda-capture: a `this` captured but not used costs nothing and may be used tomorrow.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-Wno-overloaded-virtual -Wno-inconsistent-missing-override -Wno-unused-private-field
                      -Wno-potentially-evaluated-expression -Wno-bitwise-instead-of-logical
                      -Wno-unused-lambda-capture)
endif()
# Warnings fail the build of the project's own sources (system and third-party headers come in
# through -isystem, so theirs do not).
option(VANTELO_WERROR "Treat compiler warnings as errors" ON)
if(VANTELO_WERROR)
  add_compile_options(-Werror)
endif()

# mold links the sanitized test programs several times faster than ld.bfd; used when installed.
option(VANTELO_MOLD "Link with mold when it is installed" ON)
find_program(MOLD_PROGRAM mold)
if(VANTELO_MOLD AND MOLD_PROGRAM AND ((CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12.1) OR CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
  add_link_options(-fuse-ld=mold)
endif()
if(VANTELO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Our own switch for code that poisons, recycles or maps memory differently under the address
  # checker: clang 14 does not define __SANITIZE_ADDRESS__, so that macro alone left such code off.
  add_compile_definitions(VANTELO_ADDRESS_CHECKED=1)
  # The checkers' reports need functions, files and lines, not types and variables: line tables
  # alone cut the compile by about a twentieth. Configure
  # with -DVANTELO_FULL_DEBUG_INFO=ON to step through the checked build in a debugger.
  option(VANTELO_FULL_DEBUG_INFO "Full debug information in the sanitized build" OFF)
  if(NOT VANTELO_FULL_DEBUG_INFO)
    add_compile_options($<IF:$<CXX_COMPILER_ID:Clang>,-gline-tables-only,-g1>)
  endif()
endif()
if(VANTELO_UBSAN)
  add_compile_options(-fsanitize=undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=undefined)
endif()
if(VANTELO_FUZZ)
  # Coverage of the libraries a fuzz target drives, not only of the target's own file: without it
  # the fuzzer sees no new paths inside the readers it feeds.
  add_compile_options(-fsanitize=fuzzer-no-link)
  # A multiversioned function's resolver runs while the loader relocates its library, and its
  # coverage hooks then jump through addresses not yet relocated: the programs died before main.
  add_compile_definitions(VANTELO_NO_TARGET_CLONES=1)
endif()
if(VANTELO_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(VANTELO_THREAD_CHECKED=1)
endif()
# Programs load only the libraries they use: without this every test program maps WebKit and
# JavaScriptCore through the wx web-view library, and start-up (mostly relocations) costs more than
# most tests.
add_link_options(LINKER:--as-needed)
# Shared libraries must not leave symbols unresolved: a missing definition is a link error, not a load error.
# clang links its sanitizer runtimes into executables only, so sanitized clang builds (fuzzing) skip it.
if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (VANTELO_SANITIZE OR VANTELO_UBSAN OR VANTELO_TSAN OR VANTELO_FUZZ)))
  add_link_options(LINKER:--no-undefined)
endif()

# vantelo_add_test(<name> SOURCES <files...> LIBS <targets...> [GUI] [LABELS <labels...>]
#                  [LONG_SUITES <suites...>] [GROUP_CASES <n>])
# One GoogleTest program; its suites become CTest tests, small ones side by side up to GROUP_CASES
# cases a process (cmake/GTestSuites.cmake). GUI tests carry the label "gui"; LABELS adds labels of
# its own (e.g. "journey"); LONG_SUITES hold stress tests with a long form (label "long",
# scripts/test-long.sh).
include(${CMAKE_CURRENT_LIST_DIR}/GTestSuites.cmake)
function(vantelo_add_test name)
  if(NOT VANTELO_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "GUI" "GROUP_CASES" "SOURCES;LIBS;LONG_SUITES;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY VANTELO_TEST_TARGETS ${name})
  # Test sources are most of the build's compile time, and each parses the same gtest, wx and
  # library headers: compiled in batches they parse them once a batch. A batch of the sanitized
  # build is mostly code generation, not parsing: a shared gtest+gmock+wx precompiled header
  # (270 MB with -g) made a batch slower to compile, not faster, and -g1 saved nothing measurable.
  vantelo_unity(${name} BATCH ${VANTELO_TEST_UNITY_BATCH})
  # gcc takes a batch's sources for included headers and so warns of every test fixture that derives
  # from a class in an anonymous namespace; in a source file that is what the namespace is for.
  if(VANTELO_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  set(labels unit)
  set(emulator "")
  if(T_GUI)
    set(labels gui)
    # Each GUI test process gets a virtual display of its own.
    set(emulator ${CMAKE_SOURCE_DIR}/scripts/xvfb-exec.sh)
    # A wx assertion fails the test instead of waiting on a dialog (tests/support/wxassert.cpp).
    if(NOT TARGET vantelo_gui_test_assert)
      add_library(vantelo_gui_test_assert OBJECT ${CMAKE_SOURCE_DIR}/tests/support/wxassert.cpp)
      target_link_libraries(vantelo_gui_test_assert PRIVATE HalvexMFC GTest::gtest)
    endif()
    target_link_libraries(${name} PRIVATE vantelo_gui_test_assert)
  endif()
  list(APPEND labels ${T_LABELS})
  # Small suites share a process: a sanitized process's start and leak scan cost a quarter to three
  # quarters of a second (several with a display), more than most suites' cases.
  if(NOT T_GROUP_CASES)
    if(T_GUI)
      set(T_GROUP_CASES 6)
    else()
      set(T_GROUP_CASES 20)
    endif()
  endif()
  # A process runs several cases, so its limit is that of several cases.
  vantelo_discover_suites(${name} LABELS ${labels} TIMEOUT 1500 EMULATOR ${emulator} LONG_SUITES ${T_LONG_SUITES}
                          GROUP_CASES ${T_GROUP_CASES}
                          WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                          ENVIRONMENT "VANTELO_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# vantelo_add_bench(<name> SOURCES <files...> LIBS <targets...>)
function(vantelo_add_bench name)
  if(NOT VANTELO_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# vantelo_add_fuzz(<name> SOURCES <files...> LIBS <targets...>): a libFuzzer target (VANTELO_FUZZ,
# clang). The test build makes <name>_replay of the same sources instead, with tests/fuzz/replay.cpp
# for main: it feeds the entry point each seed once, without the fuzzer. So CI compiles every target,
# and the test vantelo_add_fuzz_seeds adds runs it over its seeds.
function(vantelo_add_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(VANTELO_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
  elseif(VANTELO_TESTS)
    if(NOT TARGET vantelo_fuzz_replay)
      # compiled once for every replay
      add_library(vantelo_fuzz_replay OBJECT ${CMAKE_SOURCE_DIR}/tests/fuzz/replay.cpp)
    endif()
    add_executable(${name}_replay ${F_SOURCES})
    target_link_libraries(${name}_replay PRIVATE vantelo_fuzz_replay ${F_LIBS})
    # the test programs' precompiled header where it links wx (vantelo_test_pchs)
    set_property(GLOBAL APPEND PROPERTY VANTELO_TEST_TARGETS ${name}_replay)
  endif()
endfunction()

# vantelo_add_fuzz_seeds(<fuzz target> SOURCES <files...> LIBS <targets...> [FEEDS <fuzz targets...>]):
# <fuzz target>_seeds, the program that writes the target's seed corpus with the code's own writers
# into the folder its argument names (with FEEDS, the corpora of the targets listed, a folder each
# in their order); scripts/fuzz-build.sh runs it before the target. In the test build one CTest test
# a target ("<target>_replay:Seeds", label unit) writes the seeds afresh and replays them.
function(vantelo_add_fuzz_seeds name)
  cmake_parse_arguments(S "" "" "SOURCES;LIBS;FEEDS" ${ARGN})
  if(NOT VANTELO_FUZZ AND NOT VANTELO_TESTS)
    return()
  endif()
  add_executable(${name}_seeds ${S_SOURCES})
  target_link_libraries(${name}_seeds PRIVATE ${S_LIBS})
  if(VANTELO_FUZZ)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY VANTELO_TEST_TARGETS ${name}_seeds)
  if(NOT S_FEEDS)
    set(S_FEEDS ${name})
  endif()
  set(folders "")
  foreach(t IN LISTS S_FEEDS)
    string(APPEND folders " \"$0/${t}\"")
  endforeach()
  foreach(t IN LISTS S_FEEDS)
    # $0 the test's own corpus folder, $1 the seeds program, $2 the replay, $3 its report
    add_test(NAME ${t}_replay:Seeds
             COMMAND sh -c "rm -rf \"$0\" && \"$1\"${folders} && exec \"$2\" --report \"$3\" \"$0/${t}\""
                     ${CMAKE_BINARY_DIR}/fuzz-seeds/${t} $<TARGET_FILE:${name}_seeds> $<TARGET_FILE:${t}_replay>
                     ${CMAKE_BINARY_DIR}/test-reports/${t}_replay.Seeds.xml
             WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(${t}_replay:Seeds PROPERTIES LABELS unit TIMEOUT 300)
  endforeach()
endfunction()

# Unity builds: a target's sources compiled in batches, so each batch parses the wx, canvas and
# Halvex headers once instead of once per file. Switch off (-DVANTELO_UNITY=OFF) to compile file by
# file, e.g. to check that each file includes what it uses.
option(VANTELO_UNITY "Compile the large targets in batches of sources (unity builds)" ON)
set(VANTELO_UNITY_BATCH 12 CACHE STRING "Sources per batch of a unity build")
set(VANTELO_TEST_UNITY_BATCH 16 CACHE STRING "Sources per batch of a test program's unity build")
option(VANTELO_TEST_PCH "Test programs that use wx share one precompiled header (clang)" ON)
# vantelo_unity(<target> [BATCH <n>]): sources that must compile alone carry
# SKIP_UNITY_BUILD_INCLUSION, with the reason beside it.
function(vantelo_unity target)
  cmake_parse_arguments(U "" "BATCH" "" ${ARGN})
  if(NOT VANTELO_UNITY)
    return()
  endif()
  if(NOT U_BATCH)
    set(U_BATCH ${VANTELO_UNITY_BATCH})
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${U_BATCH})
endfunction()

# Precompiled wxWidgets headers for the GUI-heavy targets.
function(vantelo_wx_pch target)
  target_precompile_headers(${target} PRIVATE <wx/wx.h>)
endfunction()

# The test programs that use wx share one precompiled header of GoogleTest, GoogleMock and wx: a
# test program is mostly one batch of sources, and each batch parsed these headers anew (about 4 s
# of a 10 to 15 s batch). Called once every target exists; a program with a precompiled header of
# its own, or with definitions of its own the header was not made with, keeps parsing them.
function(vantelo_links_wx target out)
  set(seen "")
  set(todo ${target})
  set(found FALSE)
  while(todo)
    list(POP_FRONT todo t)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" t "${t}")
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    if(t STREQUAL "HalvexMFC" OR t STREQUAL "platform_ui")
      set(found TRUE)
      break()
    endif()
    get_target_property(type ${t} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${t} LINK_LIBRARIES)
    endif()
    get_target_property(ilinks ${t} INTERFACE_LINK_LIBRARIES)
    foreach(l IN LISTS links ilinks)
      if(l AND NOT l MATCHES "-NOTFOUND$")
        list(APPEND todo "${l}")
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(vantelo_test_pchs)
  # gcc's precompiled headers of these made a batch slower, not faster (measured with the -g build)
  if(NOT VANTELO_TESTS OR NOT VANTELO_TEST_PCH OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  add_executable(vantelo_test_pch_wx ${CMAKE_SOURCE_DIR}/tests/support/pchhost.cpp)
  target_link_libraries(vantelo_test_pch_wx PRIVATE HalvexMFC GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_precompile_headers(vantelo_test_pch_wx PRIVATE <gtest/gtest.h> <gmock/gmock.h> <wx/wx.h>)
  get_property(tests GLOBAL PROPERTY VANTELO_TEST_TARGETS)
  foreach(t IN LISTS tests)
    get_target_property(own ${t} PRECOMPILE_HEADERS)
    get_target_property(defs ${t} COMPILE_DEFINITIONS)
    if(own OR defs)
      continue()
    endif()
    vantelo_links_wx(${t} wx)
    if(wx)
      target_precompile_headers(${t} REUSE_FROM vantelo_test_pch_wx)
    endif()
  endforeach()
endfunction()
