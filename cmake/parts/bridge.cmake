# The command bridge reads arguments with simdjson: a 10 MB save arrives as a
# 40 MB array of numbers.
find_package(simdjson REQUIRED)
target_link_libraries(velnor_core PRIVATE simdjson::simdjson)

# The bridge's benchmark program; built only by bench/bridge/run.
add_executable(bench_bridge EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/bridge/json_bench.cpp)
target_link_libraries(bench_bridge PRIVATE velnor_core)
