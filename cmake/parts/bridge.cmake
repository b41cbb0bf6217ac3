# The command bridge reads arguments with simdjson: a 10 MB save arrives as a
# 40 MB array of numbers.
find_package(simdjson REQUIRED)
target_link_libraries(velnor_core PRIVATE simdjson::simdjson)
