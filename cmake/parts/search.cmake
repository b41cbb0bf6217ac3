# The folder-search benchmark driver; built by bench/search/run on demand.
add_executable(velnor-search-bench EXCLUDE_FROM_ALL bench/search/search_bench.cpp)
target_link_libraries(velnor-search-bench PRIVATE velnor_core)

# Prints the host's scopes, skipped folder names and caps for the page test
# that holds the page's copies to them.
add_executable(velnor-search-tables tests/support/search_tables.cpp)
target_link_libraries(velnor-search-tables PRIVATE velnor_core)
