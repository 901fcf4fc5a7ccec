# Read by CTest (see vx_discover_suites in Vx.cmake): lists the suites of
# VX_SUITES_PROGRAM when the program is newer than the last list, and adds one
# test a suite.
if(NOT EXISTS "${VX_SUITES_PROGRAM}")
  # Not built: a test that fails and says so.
  add_test([==[${VX_SUITES_NAME}_NOT_BUILT]==] [==[${VX_SUITES_NAME}_NOT_BUILT]==])
elseif(NOT EXISTS "${VX_SUITES_LIST}" OR "${VX_SUITES_PROGRAM}" IS_NEWER_THAN "${VX_SUITES_LIST}")
  execute_process(COMMAND "${VX_SUITES_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${VX_SUITES_DIR}" TIMEOUT 300
    OUTPUT_VARIABLE listing RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${VX_SUITES_PROGRAM} --gtest_list_tests failed (${result}):\n${errors}")
  endif()
  set(script "")
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    # A suite's line starts in the first column ("Suite." or "Prefix/Suite.  # TypeParam = ...").
    if(line MATCHES "^([^ #][^ ]*)\\.")
      set(suite "${CMAKE_MATCH_1}")
      string(APPEND script
        "add_test([==[${suite}@${VX_SUITES_NAME}]==] [==[${VX_SUITES_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${suite}@${VX_SUITES_NAME}]==] PROPERTIES"
        " WORKING_DIRECTORY [==[${VX_SUITES_DIR}]==] ENVIRONMENT [==[${VX_SUITES_ENVIRONMENT}]==])\n")
    endif()
  endforeach()
  file(WRITE "${VX_SUITES_LIST}" "${script}")
endif()
if(EXISTS "${VX_SUITES_LIST}")
  include("${VX_SUITES_LIST}")
endif()
