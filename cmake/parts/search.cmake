# The folder-search benchmark driver; built by bench/search/run on demand.
add_executable(velnor-search-bench EXCLUDE_FROM_ALL bench/search/search_bench.cpp)
target_link_libraries(velnor-search-bench PRIVATE velnor_core)
