# brisko_test(<name> LABEL <unit|device|gui> SOURCES <files...> [LIBS <targets...>] [TIMEOUT <s>])
# Builds one GoogleTest program and registers each of its tests with CTest under the label.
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
  # A sanitized program runs many times slower: the bound is for a hang, not for speed.
  if(NOT BRISKO_SANITIZE STREQUAL "")
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
endfunction()
