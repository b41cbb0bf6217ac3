# The direction of the code: which of our folders a folder may include from.
# Run as a test (cmake -DSOURCE=<tree> -P cmake/include_rules.cmake); it
# fails with one line per #include "..." that goes against a rule. Only our
# own folders count; system and library headers are not looked at.
cmake_minimum_required(VERSION 3.25)

# folder, then the folders it may include from (itself first)
set(rules
  "text:text"
  "framework:framework,text"
  "context:context,framework,text"
  "host:host,context,framework,tools,text"
  "host/search:host/search,host/platform,text"
  "host/platform:host/platform,text"
  "tools:tools,text")
set(ours text framework context host tools tests bench web)

if(NOT SOURCE)
  message(FATAL_ERROR "usage: cmake -DSOURCE=<source tree> -P include_rules.cmake")
endif()

set(violations "")
foreach(rule ${rules})
  string(REPLACE ":" ";" parts "${rule}")
  list(GET parts 0 folder)
  list(GET parts 1 allowed)
  string(REPLACE "," ";" allowed "${allowed}")
  file(GLOB_RECURSE files RELATIVE ${SOURCE}
    ${SOURCE}/${folder}/*.cpp ${SOURCE}/${folder}/*.hpp ${SOURCE}/${folder}/*.c ${SOURCE}/${folder}/*.h)
  foreach(file ${files})
    file(STRINGS ${SOURCE}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
      string(REGEX MATCH "^[^/]+" top "${included}")
      if(NOT top IN_LIST ours)
        continue()
      endif()
      set(ok FALSE)
      foreach(a ${allowed})
        if(included MATCHES "^${a}/")
          set(ok TRUE)
        endif()
      endforeach()
      if(NOT ok)
        string(REPLACE ";" "/, " allowed_text "${allowed}/")
        string(APPEND violations "\n  ${file} includes ${included} (${folder}/ may include only ${allowed_text})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "includes against the direction of the code:${violations}")
endif()
message(STATUS "include rules hold")
