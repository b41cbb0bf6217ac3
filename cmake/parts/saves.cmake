# The save benchmark (bench/saves/run builds it on demand).
add_executable(bench_saves EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/saves/save_bench.cpp)
target_link_libraries(bench_saves PRIVATE velnor_core)
