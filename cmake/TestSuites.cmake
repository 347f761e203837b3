# One CTest entry per GoogleTest suite instead of one per test.
#
#   zek_add_test_suites(<target> FILTER <gtest filter> [LABELS <label>...] [NAME_SUFFIX <text>])
#
# After each build of <target> the executable lists its tests (--gtest_list_tests with the
# filter); the tests are grouped by suite (a parameterised suite's instances, such as
# "Orders/FftLargeTransform", are suites of their own) and each group becomes one CTest
# entry "<target short name>:<suite><suffix>" that runs exactly the listed tests by name
# in one process. Every test still runs in every preset, and a failure still names its
# test in the output; what changes is that a sanitizer build no longer starts the
# executable (and its sanitizer runtime) once per test, which cost more than the tests
# themselves. The entry count and the test count of each target are written beside the
# list, and scripts/test prints the totals.
#
# Suites whose name holds "X11" drive an X server (its pointer, its keyboard focus), and
# their entries carry the label "x11". By default they share the one server of the test
# run (DISPLAY), so they never run at once. With BREVANTIS_X11_OWN_SERVERS (scripts/test
# sets it) each such entry starts a virtual X server of its own (scripts/with-own-display)
# and needs no lock, and a second entry, "<name> (window manager)", runs the same tests
# once more under the openbox window manager, as on a desktop.
#
# Every entry holds CPU slots ("cpus" in RESOURCE_GROUPS), which limit only a run given a
# file of resources (--resource-spec-file; without it, -j alone counts): scripts/test gives
# BREVANTIS_TEST_CORE_SLOTS slots for each core. An entry that keeps a core busy asks for
# all the slots of one core; an X11 entry, which mostly waits on its server, asks for one
# (several X11 entries, each with its server and perhaps a window manager, share a core);
# one whose suite starts a host that never sleeps (the SDK's editorhost, "SdkHost") asks
# for half a core's, though it takes some three quarters of one: the tests start
# editorhost at the build's priority (nice 10), so its spin gives way to the entries
# beside it. So a few cores never get dozens of processes at once, and the X11 entries
# still wait side by side instead of one after another (alone, most of them take a tenth
# of a core or less).
#
# With BREVANTIS_TEST_ENTRY_SIZE above 0 (scripts/test sets it), consecutive suites share
# one entry until it holds that many tests, named "<short name>:<first suite>..<last
# suite>": a sanitizer-built program takes over a second of CPU to start, which across
# some five hundred suites was half of the sanitizer tests' time. A suite is never split,
# and the X11 suites and those known to run long (the large transforms, the whole-bundle
# runs) keep entries of their own. The long ones are marked with a cost, so that CTest
# starts them first even in a fresh build, which has no timings of earlier runs yet.
#
# Run as a script (cmake -P) by the build, with EXECUTABLE, FILTER, LABELS, NAME_PREFIX,
# NAME_SUFFIX, TIMEOUT, ENTRY_SIZE, CORE_SLOTS, X11_RUNNER (empty: the X11 entries share
# DISPLAY) and OUTPUT defined: writes OUTPUT, the file CTest includes.

if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(
    COMMAND "${EXECUTABLE}" --gtest_list_tests "--gtest_filter=${FILTER}"
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE listing_error
    RESULT_VARIABLE listing_result
    TIMEOUT 120)
  if(NOT listing_result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${EXECUTABLE} failed (${listing_result}):\n${listing_error}${listing}")
  endif()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites)
  set(suite "")
  set(tests 0)
  foreach(line IN LISTS lines)
    # A comment (a type or parameter of the instance) follows "  # ".
    string(REGEX REPLACE "  #.*$" "" line "${line}")
    if(line MATCHES "^([^ ].*)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      string(MAKE_C_IDENTIFIER "${suite}" key)
      set(members_${key})
    elseif(line MATCHES "^  ([^ ]+)$" AND NOT suite STREQUAL "")
      string(MAKE_C_IDENTIFIER "${suite}" key)
      list(APPEND members_${key} "${suite}.${CMAKE_MATCH_1}")
      math(EXPR tests "${tests} + 1")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  set(content "# Made by cmake/TestSuites.cmake from ${EXECUTABLE}: ${tests} tests\n")
  set(entries 0)
  set(wm_entries 0)
  set(wm_tests 0)
  set(long_suites "FftLargeTransform|FftLargeScaling|Bundle")
  # The X11 suites whose host spins (editorhost asks its run loop whether its X connection
  # can be written to, which it always can, and never sleeps), and the slots they ask for:
  # half a core's (their spin, at nice 10, takes some three quarters of one).
  set(busy_host_suites "SdkHost")
  math(EXPR busy_host_slots "(${CORE_SLOTS} + 1) / 2")
  # Writes the entry of the suites gathered in `group` and empties it.
  macro(write_entry)
    if(group)
      list(GET group 0 first)
      list(GET group -1 last)
      if(first STREQUAL last)
        set(name "${NAME_PREFIX}:${first}${NAME_SUFFIX}")
      else()
        set(name "${NAME_PREFIX}:${first}..${last}${NAME_SUFFIX}")
      endif()
      list(JOIN group_filter ":" filter)
      set(command "[==[${EXECUTABLE}]==] [==[--gtest_filter=${filter}]==]")
      set(labels ${LABELS})
      set(properties "")
      if(first MATCHES "X11")
        list(APPEND labels x11)
        if(first MATCHES "${busy_host_suites}")
          set(slots ${busy_host_slots})
        else()
          set(slots 1)
        endif()
        string(APPEND properties " RESOURCE_GROUPS cpus:${slots}")
        if(X11_RUNNER)
          set(command "[==[${X11_RUNNER}]==] ${command}")
        else()
          # Suites on the one X server share its pointer and keyboard: one at a time.
          string(APPEND properties " RESOURCE_LOCK x11-display")
        endif()
      else()
        string(APPEND properties " RESOURCE_GROUPS cpus:${CORE_SLOTS}")
      endif()
      if(first MATCHES "${long_suites}")
        string(APPEND properties " COST 1000")
      endif()
      if(labels)
        string(APPEND properties " LABELS \"${labels}\"")
      endif()
      string(APPEND content
        "add_test([==[${name}]==] ${command})\n"
        "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${TIMEOUT}${properties})\n")
      math(EXPR entries "${entries} + 1")
      # The same tests once more under a window manager, on a server of their own.
      if(first MATCHES "X11" AND X11_RUNNER)
        string(APPEND content
          "add_test([==[${name} (window manager)]==] ${command})\n"
          "set_tests_properties([==[${name} (window manager)]==] PROPERTIES TIMEOUT ${TIMEOUT}${properties}"
          " ENVIRONMENT BREVANTIS_WINDOW_MANAGER=openbox)\n")
        math(EXPR wm_entries "${wm_entries} + 1")
        list(LENGTH group_filter count)
        math(EXPR wm_tests "${wm_tests} + ${count}")
      endif()
    endif()
    set(group)
    set(group_filter)
    set(group_tests 0)
  endmacro()
  set(group)
  set(group_filter)
  set(group_tests 0)
  foreach(suite IN LISTS suites)
    string(MAKE_C_IDENTIFIER "${suite}" key)
    if(NOT members_${key})
      continue()
    endif()
    set(alone FALSE)
    if(suite MATCHES "X11|${long_suites}")
      set(alone TRUE)
      write_entry()
    endif()
    list(APPEND group "${suite}")
    list(APPEND group_filter ${members_${key}})
    list(LENGTH members_${key} count)
    math(EXPR group_tests "${group_tests} + ${count}")
    if(alone OR NOT ENTRY_SIZE GREATER 0 OR group_tests GREATER_EQUAL ENTRY_SIZE)
      write_entry()
    endif()
  endforeach()
  write_entry()
  string(APPEND content "# entries ${entries} tests ${tests} window-manager-entries ${wm_entries} tests ${wm_tests}\n")
  file(WRITE "${OUTPUT}" "${content}")
  return()
endif()

set(ZEK_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")
set(BREVANTIS_TEST_ENTRY_SIZE 0 CACHE STRING
  "Tests gathered into one CTest entry from consecutive suites (0: one entry per suite)")
set(BREVANTIS_TEST_CORE_SLOTS 8 CACHE STRING
  "CTest \"cpus\" slots that stand for one core (the resource file of scripts/test gives this many for each core)")
option(BREVANTIS_X11_OWN_SERVERS
  "Each X11 test entry on a virtual X server of its own, and again under a window manager" OFF)
set(ZEK_X11_RUNNER "")
if(BREVANTIS_X11_OWN_SERVERS)
  set(ZEK_X11_RUNNER "${PROJECT_SOURCE_DIR}/scripts/with-own-display")
endif()

function(zek_add_test_suites target)
  cmake_parse_arguments(ARG "" "FILTER;NAME_SUFFIX" "LABELS" ${ARGN})
  if(NOT ARG_FILTER)
    set(ARG_FILTER "*")
  endif()
  string(REGEX REPLACE "^zek_|_tests$" "" prefix "${target}")
  string(MAKE_C_IDENTIFIER "${target}${ARG_NAME_SUFFIX}" file_key)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${file_key}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${file_key}_include.cmake")
  list(JOIN ARG_LABELS "\\;" labels)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}"
      -D "EXECUTABLE=$<TARGET_FILE:${target}>"
      -D "FILTER=${ARG_FILTER}"
      -D "LABELS=${labels}"
      -D "NAME_PREFIX=${prefix}"
      -D "NAME_SUFFIX=${ARG_NAME_SUFFIX}"
      -D "TIMEOUT=900"
      -D "ENTRY_SIZE=${BREVANTIS_TEST_ENTRY_SIZE}"
      -D "CORE_SLOTS=${BREVANTIS_TEST_CORE_SLOTS}"
      -D "X11_RUNNER=${ZEK_X11_RUNNER}"
      -D "OUTPUT=${list_file}"
      -P "${ZEK_TEST_SUITES_SCRIPT}"
    VERBATIM)
  # CTest reads the list the last build wrote; before a build there is one failing entry.
  file(WRITE "${include_file}"
    "if(EXISTS [==[${list_file}]==])\n"
    "  include([==[${list_file}]==])\n"
    "else()\n"
    "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
