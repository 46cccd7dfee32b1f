# Helpers shared by every library: warnings, one static library per folder, tests.

set(QUARVELIN_TEST_DATA_DIR "${PROJECT_SOURCE_DIR}/tests/fixtures")

function(quarvelin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
    -Wnon-virtual-dtor -Wcast-align -Wunused -Woverloaded-virtual -Wnull-dereference
    -Wimplicit-fallthrough)
  # GCC 12 reports false -Wrestrict overlaps inside std::string's operator+ once inlined at -O3
  # (fixed in GCC 13); it would turn every string concatenation into a build error.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(QUARVELIN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# quarvelin_library(<name> SOURCES ... [DEPENDS ...] [PRIVATE_DEPENDS ...])
# Makes the static library quarvelin_<name> with the alias quarvelin::<name>; its public
# headers sit in include/ beside this folder's CMakeLists.txt.
function(quarvelin_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  add_library(quarvelin_${name} STATIC ${ARG_SOURCES})
  add_library(quarvelin::${name} ALIAS quarvelin_${name})
  target_include_directories(quarvelin_${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include")
  target_link_libraries(quarvelin_${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
  quarvelin_warnings(quarvelin_${name})
endfunction()

# quarvelin_test(<name> SOURCES ... [DEPENDS ...])
# A GoogleTest program registered with CTest, test by test. Tests get the compile
# definitions QUARVELIN_TEST_DATA_DIR (the committed fixtures) and QUARVELIN_TEST_BINARY_DIR.
function(quarvelin_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  if(NOT QUARVELIN_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} quarvelin::test_support GTest::gmock
    GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    QUARVELIN_TEST_DATA_DIR="${QUARVELIN_TEST_DATA_DIR}"
    QUARVELIN_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  quarvelin_warnings(${name})
  set(properties TIMEOUT 120)
  if(QUARVELIN_SANITIZE)
    target_link_libraries(${name} PRIVATE quarvelin_sanitizer_options)
    # The check of the helper programs' reports runs after every test.
    list(APPEND properties FIXTURES_REQUIRED quarvelin_sanitizer_reports)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()

# quarvelin_test_helper(<target>)
# A program the tests start (a stand-in or a child). In the sanitizer build its findings go to
# the report folder that the run checks after the tests, since the test that started it may not
# look at its standard error or exit status.
function(quarvelin_test_helper target)
  quarvelin_warnings(${target})
  if(QUARVELIN_SANITIZE)
    target_link_libraries(${target} PRIVATE quarvelin_sanitizer_helper_options)
  endif()
endfunction()
