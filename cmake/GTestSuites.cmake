# One CTest test per GoogleTest suite or per few suites, never per case.
#
# A test process of the sanitized build spends most of a second before its first case and again at
# exit (loading and relocating its libraries, the leak scan), so a process per case cost more than
# the cases themselves. A suite's cases run in one process, named "<program>:<Suite>"; every process
# writes a GoogleTest XML report under <build>/test-reports, from which scripts/test.sh counts the
# cases. The list is read from the program once it is linked (like gtest_discover_tests'
# POST_BUILD mode), and again by CTest when the program is newer than its list, so a rebuilt
# program's new suites are picked up without configuring again.
# Small suites run side by side in one process (GROUP_CASES <n>: suites next to each other in the
# listing, up to n cases a process, named "<program>:<A>+<B>"): the process's start and its leak
# scan at exit (for a journey also the samples' first copy) are then paid once. Each case still
# starts from its fixture; a journey's case starts the whole program afresh in a new home.

set(VANTELO_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

# vantelo_discover_suites(<target> LABELS <labels> TIMEOUT <s> [EMULATOR <cmd>] [ENVIRONMENT <vars>]
#                         [LONG_SUITES <suites>] [GROUP_CASES <n>])
function(vantelo_discover_suites target)
  cmake_parse_arguments(S "" "TIMEOUT;WORKING_DIRECTORY;GROUP_CASES" "LABELS;EMULATOR;ENVIRONMENT;LONG_SUITES" ${ARGN})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  set(list_file "${base}_tests.cmake")
  string(CONCAT listing
    "include(\"${VANTELO_SUITES_SCRIPT}\")\n"
    "vantelo_write_suites(\n"
    "  TARGET [==[${target}]==]\n"
    "  EXECUTABLE [==[$<TARGET_FILE:${target}>]==]\n"
    "  EMULATOR [==[${S_EMULATOR}]==]\n"
    "  WORKING_DIRECTORY [==[${S_WORKING_DIRECTORY}]==]\n"
    "  LABELS [==[${S_LABELS}]==]\n"
    "  LONG_SUITES [==[${S_LONG_SUITES}]==]\n"
    "  TIMEOUT [==[${S_TIMEOUT}]==]\n"
    "  GROUP_CASES [==[${S_GROUP_CASES}]==]\n"
    "  ENVIRONMENT [==[${S_ENVIRONMENT}]==]\n"
    "  REPORTS [==[${CMAKE_BINARY_DIR}/test-reports]==]\n"
    "  OUTPUT [==[${list_file}]==]\n"
    "  \${VANTELO_AT_BUILD})\n")
  file(GENERATE OUTPUT "${base}_list.cmake" CONTENT "${listing}")
  string(CONCAT content
    "if(EXISTS \"$<TARGET_FILE:${target}>\")\n"
    "  if(NOT EXISTS \"${list_file}\" OR\n"
    "     NOT \"${list_file}\" IS_NEWER_THAN \"$<TARGET_FILE:${target}>\" OR\n"
    "     NOT \"${list_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    include(\"${base}_list.cmake\")\n"
    "  endif()\n"
    "  include(\"${list_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
  # The list is written as soon as the program is linked, beside the build's other steps: CTest
  # reads the include files one after another before its first test, and listing every program
  # there (a sanitized start each, 157 programs: 68 s on one core) left the other cores idle. Left
  # to CTest only when the program is newer than its list.
  add_custom_command(TARGET ${target} POST_BUILD COMMAND ${CMAKE_COMMAND} -DVANTELO_AT_BUILD=AT_BUILD -P "${base}_list.cmake"
                     VERBATIM)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# Run once the program is linked (AT_BUILD), and by CTest when the program is newer than its list:
# lists the program's suites and writes one add_test per suite to OUTPUT.
function(vantelo_write_suites)
  cmake_parse_arguments(S "AT_BUILD" "TARGET;EXECUTABLE;WORKING_DIRECTORY;TIMEOUT;REPORTS;OUTPUT;GROUP_CASES" "EMULATOR;LABELS;ENVIRONMENT;LONG_SUITES" ${ARGN})
  # Listing opens no window: a GUI program lists its cases without a display of its own (a virtual
  # display costs a second or more, and CTest lists the programs one after another before running).
  # Only a program that cannot is listed again on one.
  execute_process(COMMAND "${S_EXECUTABLE}" --gtest_list_tests
                  WORKING_DIRECTORY "${S_WORKING_DIRECTORY}"
                  TIMEOUT 300
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 AND S_EMULATOR)
    execute_process(COMMAND ${S_EMULATOR} "${S_EXECUTABLE}" --gtest_list_tests
                    WORKING_DIRECTORY "${S_WORKING_DIRECTORY}"
                    TIMEOUT 300
                    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc)
  endif()
  set(out "")
  if(NOT rc EQUAL 0 AND S_AT_BUILD)
    # CTest lists it again in the test run's environment, and reports it there if it fails again.
    file(REMOVE "${S_OUTPUT}")
    return()
  endif()
  if(NOT rc EQUAL 0)
    # A program that cannot list its tests fails loudly as a test of its own, never silently.
    string(REPLACE "\n" " " errors "${errors}")
    string(APPEND out "add_test([==[${S_TARGET}:LISTING_FAILED]==] ${CMAKE_COMMAND} -E false)\n"
                      "message(WARNING [==[${S_TARGET} --gtest_list_tests failed (${rc}): ${errors}]==])\n")
    file(WRITE "${S_OUTPUT}" "${out}")
    return()
  endif()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    # Suite lines start in the first column ("Suite." or "Prefix/Suite/0.  # TypeParam = int"),
    # their cases follow indented.
    if(line MATCHES "^([^ .#]+)\\.")
      set(suite "${CMAKE_MATCH_1}")
      if(NOT suite MATCHES "^DISABLED_")
        list(APPEND suites "${suite}")
        set(cases_${suite} 0)
      endif()
    elseif(line MATCHES "^  [^ ]" AND NOT line MATCHES "^  DISABLED_" AND DEFINED cases_${suite})
      math(EXPR cases_${suite} "${cases_${suite}} + 1")
    endif()
  endforeach()
  string(JOIN ";" env ${S_ENVIRONMENT})
  # The processes: each suite alone, or with GROUP_CASES neighbours packed up to that many cases
  # (a long suite, one with a long form, always alone). Entries are joined by '+'.
  set(groups "")
  set(group "")
  set(group_cases 0)
  if(NOT S_GROUP_CASES)
    set(S_GROUP_CASES 1)
  endif()
  foreach(suite IN LISTS suites)
    list(FIND S_LONG_SUITES "${suite}" long_at)
    math(EXPR with "${group_cases} + ${cases_${suite}}")
    if(NOT group STREQUAL "" AND (with GREATER S_GROUP_CASES OR long_at GREATER -1))
      list(APPEND groups "${group}")
      set(group "")
      set(group_cases 0)
    endif()
    if(group STREQUAL "")
      set(group "${suite}")
    else()
      string(APPEND group "+${suite}")
    endif()
    math(EXPR group_cases "${group_cases} + ${cases_${suite}}")
    if(long_at GREATER -1)
      list(APPEND groups "${group}")
      set(group "")
      set(group_cases 0)
    endif()
  endforeach()
  if(NOT group STREQUAL "")
    list(APPEND groups "${group}")
  endif()
  foreach(group IN LISTS groups)
    set(name "${S_TARGET}:${group}")
    set(labels ${S_LABELS})
    string(REPLACE "+" ";" members "${group}")
    set(filter "")
    set(cost 0)
    foreach(suite IN LISTS members)
      list(APPEND filter "${suite}.*")
      math(EXPR cost "${cost} + ${cases_${suite}}")
      # list(FIND), not if(IN_LIST): CTest reads this file with no policies set
      list(FIND S_LONG_SUITES "${suite}" long_at)
      if(long_at GREATER -1)
        list(APPEND labels long)
      endif()
    endforeach()
    string(JOIN ":" filter ${filter})
    string(REPLACE "/" "_" report "${S_TARGET}.${group}")
    # Until CTest has timed a run (a fresh clone), the longest suites start first so that none is
    # left running alone at the end: a journey case starts the whole program and takes seconds,
    # most other cases milliseconds.
    list(FIND labels journey journey_at)
    if(journey_at GREATER -1)
      math(EXPR cost "${cost} * 50")
    endif()
    string(APPEND out
      "add_test([==[${name}]==] ${S_EMULATOR} [==[${S_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==]"
      " [==[--gtest_output=xml:${S_REPORTS}/${report}.xml]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${S_WORKING_DIRECTORY}]==]"
      " LABELS [==[${labels}]==] TIMEOUT ${S_TIMEOUT} COST ${cost} ENVIRONMENT [==[${env}]==])\n")
  endforeach()
  if(suites STREQUAL "")
    string(APPEND out "add_test([==[${S_TARGET}:NO_TESTS]==] ${CMAKE_COMMAND} -E false)\n")
  endif()
  file(WRITE "${S_OUTPUT}" "${out}")
endfunction()
