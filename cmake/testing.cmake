# vessik_native_test(<name> SOURCES <files...> LIBS <libs...>)
#   GoogleTest binary for the native build; each test case becomes a ctest entry.
# vessik_windows_test(<name> SOURCES <files...> LIBS <libs...> [LABEL win32|e2e])
#   Cross-compiled GoogleTest binary run under Wine as ONE ctest entry (every entry is a
#   Wine process start). scripts/test.sh provides the Wine prefix and the X display.
include(GoogleTest)

set(VESSIK_TEST_FIXTURES ${PROJECT_SOURCE_DIR}/tests/fixtures)

function(vessik_native_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE VESSIK_TEST_FIXTURES="${VESSIK_TEST_FIXTURES}")
  # Helpers every native test may use (a scratch folder per test).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  vessik_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS native)
endfunction()

function(vessik_windows_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL win32)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  vessik_warnings(${name})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
endfunction()
