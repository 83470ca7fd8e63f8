# Helpers shared by the folders' CMakeLists.txt.

# xfr_library(NAME SOURCES ... DEPS ...): one static library per folder, headers included as "folder/file.h"
# from the src/ root.
function(xfr_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# xfr_test(NAME SOURCES ... DEPS ...): a GoogleTest executable registered with ctest.
function(xfr_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} xfr_testing GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "XFRCONT_SOURCE_DIR=${PROJECT_SOURCE_DIR};XFRCONT_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()

# Shared test support (temporary folders, file helpers).
add_library(xfr_testing STATIC ${PROJECT_SOURCE_DIR}/tests/support/temp_dir.cc
  ${PROJECT_SOURCE_DIR}/tests/support/test_environment.cc ${PROJECT_SOURCE_DIR}/tests/support/fixed_users.cc)
target_link_libraries(xfr_testing PUBLIC xfr_environment)
target_include_directories(xfr_testing PUBLIC ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
# The test properties keep only the first variable of the ENVIRONMENT list above, so the folders are also
# compiled in.
target_compile_definitions(xfr_testing PRIVATE XFRCONT_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  XFRCONT_TEST_BINARY_DIR="${PROJECT_BINARY_DIR}")
