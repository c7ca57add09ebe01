# Run by CTest (through the include file kolven_test_binary writes) whenever the
# test binary is newer than its listing: asks the binary for its tests and adds
# one CTest entry per suite, so a process start-up is paid per suite, not per test.
# In: binary, prefix, listing, workdir, environment, timeout.
execute_process(COMMAND "${binary}" --gtest_list_tests
  WORKING_DIRECTORY "${workdir}"
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${binary} failed (${status}):\n${errors}${output}")
endif()

string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(script "")
foreach(line IN LISTS lines)
  # Suite lines start at column 0 and end with a dot (a comment may follow for
  # typed suites); test lines are indented.
  if(line MATCHES "^([^ #]+)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND script
      "add_test([=[${prefix}${suite}]=] \"${binary}\" [=[--gtest_filter=${suite}.*]=])\n"
      "set_tests_properties([=[${prefix}${suite}]=] PROPERTIES\n"
      "  WORKING_DIRECTORY \"${workdir}\" ENVIRONMENT [=[${environment}]=])\n")
  endif()
endforeach()
file(WRITE "${listing}" "${script}")
