# The include rules run on a small tree that breaks each rule once and keeps
# it once (fixtures/include_rules): each line below must be reported, nothing
# else, and no allowed.* file named.
# cmake -DRULES=<include_rules.cmake> -DFIXTURES=<tree> -P include_rules_catch.cmake
cmake_minimum_required(VERSION 3.25)

set(expected
  "framework/window.hpp includes host/commands.hpp (framework/ may include only framework/, text/)"
  "host/startup.cpp includes tests/support/windows_command_line.hpp (host/ may include only host/, context/, framework/, tools/, text/)"
  "host/search/walker.hpp includes host/dispatcher.hpp (host/search/ may include only host/search/, host/platform/, text/)")

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${FIXTURES} -P ${RULES}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(result EQUAL 0)
  message(FATAL_ERROR "the rules passed a tree that breaks them:\n${out}")
endif()
foreach(line IN LISTS expected)
  string(FIND "${out}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "not reported: ${line}\nthe rules said:\n${out}")
  endif()
endforeach()
string(REGEX MATCHALL "[^ \n]+ includes [^ \n]+ \\(" reported "${out}")
list(LENGTH reported count)
list(LENGTH expected wanted)
if(NOT count EQUAL wanted)
  message(FATAL_ERROR "${count} includes reported, ${wanted} expected:\n${out}")
endif()
message(STATUS "each rule caught once")
