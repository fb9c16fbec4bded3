# Outside libraries (lodepng, FreeType, ...) in both builds.
#
#   fw_source_library(NAME PACKAGE pkg SOURCES file... [INCLUDES dir...] [DEFINES def...]
#                     [GLUE file...] [HOST_LIBS lib...] [HOST_DEFINES def...])
#       host: NAME is an interface target over the packaged library (HOST_LIBS, with
#       HOST_DEFINES for its users).
#       efi: NAME is a static library of the Debian source package pkg (unpacked by
#       scripts/fetch-sources.sh into FW_SOURCES_DIR/pkg), compiled freestanding with the
#       project's flags; SOURCES and INCLUDES are relative to the unpacked tree, GLUE are
#       the project's own files that give the library what a C library would.
# Adding a library: its source package name in scripts/library-sources.txt, one call here.

set(FW_SOURCES_DIR ${FW_ROOT}/build/sources CACHE PATH "unpacked Debian source packages")

function(fw_source_library name)
  cmake_parse_arguments(A "" "PACKAGE" "SOURCES;INCLUDES;DEFINES;GLUE;HOST_LIBS;HOST_DEFINES" ${ARGN})
  if(NOT FW_BUILD STREQUAL "efi")
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${A_HOST_LIBS})
    target_compile_definitions(${name} INTERFACE ${A_HOST_DEFINES})
    return()
  endif()
  set(root ${FW_SOURCES_DIR}/${A_PACKAGE})
  if(NOT EXISTS ${root}/.unpacked)
    message(FATAL_ERROR "${root} is missing: run scripts/install-deps.sh (apt-get source ${A_PACKAGE})")
  endif()
  set(sources ${A_GLUE})
  foreach(s ${A_SOURCES})
    list(APPEND sources ${root}/${s})
  endforeach()
  add_library(${name} STATIC ${sources})
  # The library's own code keeps its own warnings to itself.
  target_compile_options(${name} PRIVATE ${FW_CODE_FLAGS} -w)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  foreach(i ${A_INCLUDES})
    target_include_directories(${name} SYSTEM PUBLIC ${root}/${i})
  endforeach()
  target_include_directories(${name} PRIVATE ${FW_INCLUDE})
  target_compile_definitions(${name} PUBLIC ${A_DEFINES})
  target_link_libraries(${name} PUBLIC fw_lib)
endfunction()
