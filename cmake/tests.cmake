# One helper per test layer; every test is a CTest test with its layer's label.

# A GoogleTest program from one file: tests/unit/<name>_test.cpp. Tests of the
# context and the framework's pure half (context_*, serve_*, asset_*,
# framework_*) link only those; the rest link the host's commands. Libraries a
# test uses itself (a JSON reader to check answers, ICU to compare with) are
# named in uses_<name>, set before the test is added.
function(velnor_unit_test source)
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  if(name MATCHES "^context_")
    target_link_libraries(${name} PRIVATE velnor_context_build)
  elseif(name MATCHES "^(serve|asset)_")
    target_link_libraries(${name} PRIVATE velnor_context)
  elseif(name MATCHES "^framework_")
    target_link_libraries(${name} PRIVATE velnor_framework)
  else()
    target_link_libraries(${name} PRIVATE velnor_core velnor_test_command_line)
  endif()
  target_link_libraries(${name} PRIVATE velnor_assets ${uses_${name}} GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME unit.${name} COMMAND ${name})
  set_tests_properties(unit.${name} PROPERTIES LABELS unit TIMEOUT 300
    ENVIRONMENT "VELNOR_BUILD=${CMAKE_BINARY_DIR};VELNOR_SOURCE=${CMAKE_SOURCE_DIR}")
endfunction()

# The window tests read pages through the inspector's WebSocket, which node 20
# has behind a flag and later versions have by default.
execute_process(COMMAND ${NODE} -e "process.exit(typeof WebSocket === 'undefined' ? 1 : 0)"
  RESULT_VARIABLE node_lacks_websocket OUTPUT_QUIET ERROR_QUIET)
set(NODE_TEST_FLAGS "")
if(node_lacks_websocket)
  set(NODE_TEST_FLAGS --experimental-websocket)
endif()

# A node:test file of the page, browser or window layer.
function(velnor_node_test layer source timeout)
  get_filename_component(name ${source} NAME)
  string(REGEX REPLACE "\\.test\\.mjs$" "" name ${name})
  add_test(NAME ${layer}.${name} COMMAND ${NODE} ${NODE_TEST_FLAGS} --test --test-reporter=spec ${source}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(${layer}.${name} PROPERTIES LABELS ${layer} TIMEOUT ${timeout}
    ENVIRONMENT "VELNOR_BUILD=${CMAKE_BINARY_DIR};VELNOR_SOURCE=${CMAKE_SOURCE_DIR}")
endfunction()
