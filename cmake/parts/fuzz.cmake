# The fuzz targets, in a clang build of their own (make fuzz).
if(VELNOR_FUZZ)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/fuzz ${CMAKE_BINARY_DIR}/fuzz)
endif()
