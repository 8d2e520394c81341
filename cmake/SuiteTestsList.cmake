# Run by ctest (included from a test folder's CTestTestfile): lists the suites
# of one GoogleTest executable, once per build of it, and adds one test each.
# In: KESTRA_SUITE_EXECUTABLE, KESTRA_SUITE_LIST_FILE, KESTRA_SUITE_WORKING_DIR,
# KESTRA_SUITE_ENVIRONMENT, KESTRA_SUITE_SEPARATE (suites run one test per
# process).
if(NOT EXISTS "${KESTRA_SUITE_EXECUTABLE}")
  get_filename_component(missing "${KESTRA_SUITE_EXECUTABLE}" NAME)
  add_test(${missing}_NOT_BUILT ${missing}_NOT_BUILT)
  return()
endif()
if(NOT EXISTS "${KESTRA_SUITE_LIST_FILE}"
   OR NOT "${KESTRA_SUITE_LIST_FILE}" IS_NEWER_THAN "${KESTRA_SUITE_EXECUTABLE}"
   OR NOT "${KESTRA_SUITE_LIST_FILE}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}")
  # Listing starts no test; the leak check would only cost time.
  set(ENV{QT_QPA_PLATFORM} offscreen)
  set(ENV{ASAN_OPTIONS} detect_leaks=0)
  execute_process(COMMAND "${KESTRA_SUITE_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${KESTRA_SUITE_WORKING_DIR}"
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${KESTRA_SUITE_EXECUTABLE} failed (${status}):\n${errors}")
  endif()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(content "")
  set(separate -1)
  foreach(line IN LISTS lines)
    # A suite line starts in the first column ("Suite." or "Prefix/Suite.  # TypeParam = ..."),
    # its tests follow indented ("  Name" or "  Name/0  # GetParam() = ...").
    set(name "")
    if(line MATCHES "^([^ #][^ ]*)\\.")
      set(suite "${CMAKE_MATCH_1}")
      # (list(FIND): ctest reads this without the policy that allows IN_LIST)
      list(FIND KESTRA_SUITE_SEPARATE "${suite}" separate)
      if(separate EQUAL -1)
        set(name "${suite}")
        set(filter "${suite}.*")
      endif()
    elseif(line MATCHES "^  ([^ ]+)" AND NOT separate EQUAL -1)
      set(name "${suite}.${CMAKE_MATCH_1}")
      set(filter "${name}")
    endif()
    if(name)
      string(APPEND content
        "add_test([=[${name}]=] [==[${KESTRA_SUITE_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [==[${KESTRA_SUITE_WORKING_DIR}]==] ENVIRONMENT [==[${KESTRA_SUITE_ENVIRONMENT}]==])\n")
    endif()
  endforeach()
  file(WRITE "${KESTRA_SUITE_LIST_FILE}" "${content}")
endif()
include("${KESTRA_SUITE_LIST_FILE}")
