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
# list, and scripts/test prints the totals. Suites whose name holds "X11" drive the one
# X server of a test run (its pointer, its keyboard focus): they never run at once.
#
# Run as a script (cmake -P) by the build, with EXECUTABLE, FILTER, LABELS, NAME_PREFIX,
# NAME_SUFFIX, TIMEOUT and OUTPUT defined: writes OUTPUT, the file CTest includes.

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
  foreach(suite IN LISTS suites)
    string(MAKE_C_IDENTIFIER "${suite}" key)
    if(NOT members_${key})
      continue()
    endif()
    list(JOIN members_${key} ":" filter)
    set(name "${NAME_PREFIX}:${suite}${NAME_SUFFIX}")
    string(APPEND content
      "add_test([==[${name}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${TIMEOUT}")
    if(LABELS)
      string(APPEND content " LABELS [==[${LABELS}]==]")
    endif()
    # Suites on the X server share its pointer and keyboard: one at a time.
    if(suite MATCHES "X11")
      string(APPEND content " RESOURCE_LOCK x11-display")
    endif()
    string(APPEND content ")\n")
    math(EXPR entries "${entries} + 1")
  endforeach()
  string(APPEND content "# entries ${entries} tests ${tests}\n")
  file(WRITE "${OUTPUT}" "${content}")
  return()
endif()

set(ZEK_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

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
