# Helpers shared by the areas' CMakeLists.

# Adds a folder when it has a CMakeLists.txt, so areas can arrive one at a time.
macro(qx_add_area_dir dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endmacro()

# Compiled into every test program: it runs with HOME at a scratch folder of its own.
set(QX_TEST_HOME_SOURCE ${PROJECT_SOURCE_DIR}/Tests/support/scratch_home.cpp)

# qx_add_test(NAME name SOURCES a.cpp b.cpp [LIBS x y] [PROPERTIES key value ...])
# One GoogleTest binary linked against the test library (the library with its test controls)
# and the test support code; each test is discovered as its own ctest test and so runs in its
# own process.
function(qx_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES} ${QX_TEST_HOME_SOURCE})
  target_link_libraries(${T_NAME} PRIVATE qx_testing GTest::gtest GTest::gtest_main
                        Threads::Threads ${T_LIBS})
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/Tests/support)
  target_compile_definitions(${T_NAME} PRIVATE
    QX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 120 ${T_PROPERTIES})
endfunction()

# Fails the configuration when a program links both the shipped library and the test library:
# two copies of every singleton, and the test controls would reach the other copy.
function(qx_check_test_links)
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(libs ${target} LINK_LIBRARIES)
      if(libs AND "qxdriver" IN_LIST libs AND ("qx_testing" IN_LIST libs OR "qxdriver_testing" IN_LIST libs))
        message(FATAL_ERROR "${target} links qxdriver and the test library: link qx_testing alone "
                            "(it carries the library)")
      endif()
    endforeach()
  endwhile()
endfunction()
