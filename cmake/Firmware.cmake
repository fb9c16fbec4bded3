# Build functions shared by every deliverable.
#
#   fw_library(NAME SOURCES ... [LIBS ...])
#       Driver code shared by images and tests (static, position independent).
#   fw_driver(NAME TYPE BS|RT|SMM ENTRY Function SOURCES ... [LIBS ...])
#       A deliverable. host: NAME_code (static, for tests), NAME (host image: a shared
#       object the dispatcher opens); efi: NAME.efi (PE32+).
#   fw_test(NAME SOURCES ... [LIBS ...])
#       A GoogleTest executable registered with CTest (host build only).
#   fw_benchmark(NAME SOURCES ... [LIBS ...])
#       A Google Benchmark executable (host build only, not run by the tests).
#   fw_fuzz(NAME SOURCES ... [LIBS ...] [CORPUS dir])
#       A libFuzzer target (preset "fuzz", clang). CTest runs it over its corpus for a
#       bounded time; the corpus directory is made by the unit tests or checked in.

set(FW_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
set(FW_INCLUDE ${FW_ROOT}/include)

include(SourceLibraries)

set(FW_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

if(FW_BUILD STREQUAL "host" AND FW_FUZZ)
  set(FW_CODE_FLAGS ${FW_WARNINGS} -fno-exceptions -fno-rtti -fPIC -g
      -fsanitize=fuzzer-no-link,address,undefined)
  add_link_options(-fsanitize=address,undefined)
  enable_testing()
elseif(FW_BUILD STREQUAL "host")
  set(FW_CODE_FLAGS ${FW_WARNINGS} -fno-exceptions -fno-rtti -fPIC -g)
  if(FW_SANITIZE)
    set(FW_SAN_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
                     -fno-sanitize-recover=undefined)
    list(APPEND FW_CODE_FLAGS ${FW_SAN_FLAGS})
    add_link_options(${FW_SAN_FLAGS})
  endif()
  enable_testing()
  find_package(GTest REQUIRED)
  find_package(benchmark QUIET)
elseif(FW_BUILD STREQUAL "efi")
  set(FW_CODE_FLAGS ${FW_WARNINGS} -ffreestanding -fno-exceptions -fno-rtti
      -fno-threadsafe-statics -fpic -mno-red-zone -fno-stack-protector -fno-builtin
      -fno-strict-aliasing -fno-asynchronous-unwind-tables -Os -g0)
  enable_testing()
else()
  message(FATAL_ERROR "FW_BUILD must be host or efi")
endif()

if(FW_SILENT_DIAGNOSTICS)
  list(APPEND FW_CODE_FLAGS -DFW_SILENT_DIAGNOSTICS=1)
endif()

set(FW_FUZZ_SECONDS 20 CACHE STRING "seconds each fuzz target runs under CTest")

function(fw_apply_flags target)
  target_compile_options(${target} PRIVATE ${FW_CODE_FLAGS})
  target_include_directories(${target} PUBLIC ${FW_INCLUDE})
endfunction()

function(fw_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  fw_apply_flags(${name})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

function(fw_driver name)
  cmake_parse_arguments(A "" "TYPE;ENTRY" "SOURCES;LIBS" ${ARGN})
  if(NOT A_TYPE MATCHES "^(BS|RT|SMM|APP)$")
    message(FATAL_ERROR "fw_driver(${name}): TYPE must be BS, RT, SMM or APP")
  endif()
  fw_library(${name}_code SOURCES ${A_SOURCES} LIBS ${A_LIBS})
  if(FW_BUILD STREQUAL "host" AND NOT FW_FUZZ)
    fw_host_image(${name} ${A_TYPE} ${A_ENTRY} ${name}_code)
  elseif(FW_BUILD STREQUAL "efi")
    fw_efi_image(${name} ${A_TYPE} ${A_ENTRY} ${name}_code)
  endif()
endfunction()

function(fw_test name)
  if(NOT FW_BUILD STREQUAL "host" OR FW_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  fw_apply_flags(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS} host_platform fw_lib GTest::gtest_main
                        GTest::gmock)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES ENVIRONMENT "FW_IMAGE_DIR=${CMAKE_BINARY_DIR}/images")
endfunction()

function(fw_benchmark name)
  if(NOT FW_BUILD STREQUAL "host" OR NOT benchmark_FOUND OR FW_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  fw_apply_flags(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS} host_platform fw_lib benchmark::benchmark)
endfunction()

function(fw_fuzz name)
  if(NOT FW_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  fw_apply_flags(${name})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${A_LIBS} fw_lib)
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  set(seed "")
  if(A_CORPUS)
    set(seed ${A_CORPUS})
  endif()
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -E env FUZZ_SEED=${seed}
                   ${FW_ROOT}/scripts/run-fuzz.sh $<TARGET_FILE:${name}> ${corpus}
                   ${FW_FUZZ_SECONDS})
endfunction()
