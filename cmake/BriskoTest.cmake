# brisko_test(<name> LABEL <unit|device|gui> SOURCES <files...> [LIBS <targets...>] [TIMEOUT <s>])
# Builds one GoogleTest program and registers each of its tests with CTest under the label.
set(BRISKO_TEST_SHARDS 4 CACHE STRING "Processes each test program's tests are split into in a sanitizer build")
# GoogleTest's header is the heaviest include of every test file: precompiled once, for all the
# test programs. Off by default, since ccache (the developer build) cannot cache a compile that
# reads a precompiled header; the project's checks (scripts/test) turn it on.
option(BRISKO_TEST_PCH "Precompile GoogleTest's header for the test programs" OFF)
if(BRISKO_TEST_PCH AND (BUILD_TESTING OR BRISKO_BUILD_BENCH))
  file(WRITE ${CMAKE_BINARY_DIR}/brisko_test_pch.cpp "")
  add_library(brisko_test_pch OBJECT ${CMAKE_BINARY_DIR}/brisko_test_pch.cpp)
  target_link_libraries(brisko_test_pch PRIVATE GTest::gtest Threads::Threads)
  target_precompile_headers(brisko_test_pch PRIVATE <gtest/gtest.h>)
endif()
function(brisko_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "brisko_test(${name}): LABEL is required")
  endif()
  # The sanitizer builds run only the headless tests, so they leave the desktop ones unbuilt.
  if(T_LABEL STREQUAL "gui" AND NOT BRISKO_SANITIZE STREQUAL "")
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  if(CMAKE_UNITY_BUILD)
    # A fixture of one file's anonymous namespace is its own file's: within a unit of several
    # files GCC would take the file for a header and warn.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(TARGET brisko_test_pch)
    target_precompile_headers(${name} REUSE_FROM brisko_test_pch)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(NOT BRISKO_SANITIZE STREQUAL "")
    # A sanitized program is slow to start and to set up its first fixtures, so it runs its
    # tests in a few processes (GoogleTest's shards), each test in exactly one of them, instead
    # of one process a test; the normal build keeps one process a test. The bound is for a hang.
    math(EXPR last "${BRISKO_TEST_SHARDS} - 1")
    foreach(shard RANGE ${last})
      add_test(NAME ${name}.shard${shard} COMMAND ${name})
      set_tests_properties(${name}.shard${shard} PROPERTIES
        LABELS ${T_LABEL} TIMEOUT 1500
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${BRISKO_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}")
    endforeach()
    return()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
endfunction()
