# Helpers shared by the areas' CMakeLists.

# Adds a folder when it has a CMakeLists.txt, so areas can arrive one at a time.
macro(qx_add_area_dir dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endmacro()

# qx_add_test(NAME name SOURCES a.cpp b.cpp [LIBS x y] [PROPERTIES key value ...])
# One GoogleTest binary linked against the shared library and the test support code;
# each test is discovered as its own ctest test and so runs in its own process.
function(qx_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE qxdriver qx_testing GTest::gtest GTest::gtest_main
                        Threads::Threads ${T_LIBS})
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/Tests/support)
  target_compile_definitions(${T_NAME} PRIVATE
    QX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 120 ${T_PROPERTIES})
endfunction()
