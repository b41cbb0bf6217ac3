# The jis0208 index of the Shift_JIS decoder, generated from the WHATWG index
# data that the npm package text-encoding carries (never committed).
set(JIS0208_SOURCE ${CMAKE_SOURCE_DIR}/node_modules/text-encoding/lib/encoding-indexes.js)
set(JIS0208_TABLE ${CMAKE_BINARY_DIR}/generated/jis0208_index.cpp)
add_custom_command(
  OUTPUT ${JIS0208_TABLE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${NODE} ${CMAKE_SOURCE_DIR}/tools/build/gen-jis0208.mjs ${JIS0208_SOURCE} ${JIS0208_TABLE}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/build/gen-jis0208.mjs ${JIS0208_SOURCE}
  COMMENT "Generating the jis0208 index table")
target_sources(velnor_text PRIVATE ${JIS0208_TABLE})
