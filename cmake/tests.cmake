# One executable per tests/test_*.cpp, each run as one CTest test.
find_package(GTest REQUIRED)
file(GLOB TEST_SOURCES CONFIGURE_DEPENDS tests/test_*.cpp)
file(GLOB TEST_SUPPORT CONFIGURE_DEPENDS tests/support/*.cpp)
add_library(test_support STATIC ${TEST_SUPPORT} tests/support/stub.cpp)
target_link_libraries(test_support PUBLIC game console GTest::gtest PkgConfig::STB)
target_compile_options(test_support PRIVATE ${KRELLDROP_WARNINGS})
# A test program from one source, linked with the given libraries and run
# as one CTest test in build/tests.
function(krelldrop_test_program src)
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_options(${name} PRIVATE ${KRELLDROP_WARNINGS})
  target_compile_definitions(${name} PRIVATE TESTS_DIR="${CMAKE_SOURCE_DIR}/tests" BUILD_DIR="${CMAKE_BINARY_DIR}")
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endfunction()

foreach(src ${TEST_SOURCES})
  krelldrop_test_program(${src} test_support)
endforeach()
include(cmake/desktop_tests.cmake OPTIONAL)

add_test(NAME table_font_placement
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/cmake/table_font_test.sh ${CMAKE_SOURCE_DIR}/cmake/place_table_font.cmake)
