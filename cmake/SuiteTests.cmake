# Registers a GoogleTest executable with CTest as one test per test suite:
# each suite runs in one process (`--gtest_filter=Suite.*`). Starting a test
# process under the sanitizers costs about a second before its first line, so
# one process per suite instead of one per test saves most of the suite's time,
# while a failing suite still names itself and prints the failing tests. The
# suites are listed from the built executable when ctest runs (see
# SuiteTestsList.cmake), so a new test needs no new configure.
#
# Suites named in SEPARATE run one test per process, as each of their tests
# needs a process of its own.
#
#   kestra_add_suite_tests(<target> [ENVIRONMENT <var=value>...] [SEPARATE <suite>...])
set(KESTRA_SUITE_TESTS_LIST "${CMAKE_CURRENT_LIST_DIR}/SuiteTestsList.cmake")

function(kestra_add_suite_tests target)
  cmake_parse_arguments(arg "" "" "ENVIRONMENT;SEPARATE" ${ARGN})
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(KESTRA_SUITE_EXECUTABLE [==[$<TARGET_FILE:${target}>]==])
set(KESTRA_SUITE_LIST_FILE [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake]==])
set(KESTRA_SUITE_WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(KESTRA_SUITE_ENVIRONMENT [==[${arg_ENVIRONMENT}]==])
set(KESTRA_SUITE_SEPARATE [==[${arg_SEPARATE}]==])
include([==[${KESTRA_SUITE_TESTS_LIST}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
