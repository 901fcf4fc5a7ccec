# Read by CTest (see vx_discover_suites in Vx.cmake): lists the tests of
# VX_SUITES_PROGRAM when the program is newer than the last list or the
# sample switches changed (a costly table lists only its sampled rows unless
# VX_FAULT_MATRIX=all, tests/support/row_sample.h), and adds one test a suite
# or, with VX_SUITES_EACH, one test a test.
set(vx_suites_key "# VX_FAULT_MATRIX=$ENV{VX_FAULT_MATRIX} VX_FAULT_SEED=$ENV{VX_FAULT_SEED}")
set(vx_suites_relist TRUE)
if(EXISTS "${VX_SUITES_LIST}" AND NOT "${VX_SUITES_PROGRAM}" IS_NEWER_THAN "${VX_SUITES_LIST}")
  file(STRINGS "${VX_SUITES_LIST}" vx_suites_first LIMIT_COUNT 1)
  if(vx_suites_first STREQUAL vx_suites_key)
    set(vx_suites_relist FALSE)
  endif()
endif()
if(NOT EXISTS "${VX_SUITES_PROGRAM}")
  # Not built: a test that fails and says so.
  add_test([==[${VX_SUITES_NAME}_NOT_BUILT]==] [==[${VX_SUITES_NAME}_NOT_BUILT]==])
elseif(vx_suites_relist)
  execute_process(COMMAND "${VX_SUITES_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${VX_SUITES_DIR}" TIMEOUT 300
    OUTPUT_VARIABLE listing RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${VX_SUITES_PROGRAM} --gtest_list_tests failed (${result}):\n${errors}")
  endif()
  set(script "${vx_suites_key}\n")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suite "")
  foreach(line IN LISTS lines)
    # A suite's line starts in the first column ("Suite." or "Prefix/Suite.  # TypeParam = ..."),
    # its tests' lines are indented ("  Test" or "  Test/Row  # GetParam() = ...").
    if(line MATCHES "^([^ #][^ ]*)\\.")
      set(suite "${CMAKE_MATCH_1}")
      if(NOT VX_SUITES_EACH)
        set(name "${suite}@${VX_SUITES_NAME}")
        string(APPEND script
          "add_test([==[${name}]==] [==[${VX_SUITES_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
          "set_tests_properties([==[${name}]==] PROPERTIES"
          " WORKING_DIRECTORY [==[${VX_SUITES_DIR}]==] ENVIRONMENT [==[${VX_SUITES_ENVIRONMENT}]==])\n")
      endif()
    elseif(VX_SUITES_EACH AND NOT suite STREQUAL "" AND line MATCHES "^  ([^ #]+)")
      set(test "${suite}.${CMAKE_MATCH_1}")
      set(name "${test}@${VX_SUITES_NAME}")
      set(disabled FALSE)
      if(test MATCHES "(^|[./])DISABLED_")
        set(disabled TRUE)
      endif()
      string(APPEND script
        "add_test([==[${name}]==] [==[${VX_SUITES_PROGRAM}]==] [==[--gtest_filter=${test}]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES DISABLED ${disabled}"
        " WORKING_DIRECTORY [==[${VX_SUITES_DIR}]==] ENVIRONMENT [==[${VX_SUITES_ENVIRONMENT}]==])\n")
    endif()
  endforeach()
  file(WRITE "${VX_SUITES_LIST}" "${script}")
endif()
if(EXISTS "${VX_SUITES_LIST}")
  include("${VX_SUITES_LIST}")
endif()
