# One helper per test layer; every test is a CTest test with its layer's label.

# A GoogleTest program from one file, tests/unit/<name>.cpp, linked with the
# libraries given after the name: what it tests and what it uses itself (a
# JSON reader to check answers, ICU to compare with).
function(velnor_unit_test name)
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/unit/${name}.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME unit.${name} COMMAND ${name})
  # the save tests kill dozens of 10 MB saves: minutes on a busy machine
  set_tests_properties(unit.${name} PROPERTIES LABELS unit TIMEOUT 900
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
