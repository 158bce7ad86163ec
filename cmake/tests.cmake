# One executable per tests/test_*.cpp, each run as one CTest test.
find_package(GTest REQUIRED)

# Frames as PNG files, for the golden pictures and the desktop probe.
krelldrop_door(png tests/support/png.h)
add_library(test_png STATIC tests/support/png.cpp)
target_compile_options(test_png PRIVATE ${KRELLDROP_WARNINGS})
target_link_libraries(test_png PUBLIC door_png PRIVATE PkgConfig::STB)

# What the tests see: the headless back end, the game, and the machine only
# through their inspector (tests/support/inspector.h).
krelldrop_headers(TEST_HEADERS tests/*.h tests/support/*.h)
krelldrop_door(tests ${TEST_HEADERS})
# The inspector alone looks at the units.
add_library(test_inspector STATIC tests/support/inspector.cpp)
target_compile_options(test_inspector PRIVATE ${KRELLDROP_WARNINGS})
target_link_libraries(test_inspector PUBLIC console door_tests PRIVATE door_units)
add_library(test_support STATIC tests/support/headless_fixture.cpp)
target_compile_options(test_support PRIVATE ${KRELLDROP_WARNINGS})
target_link_libraries(test_support PUBLIC game backend_headless test_inspector test_png GTest::gtest
  door_tests door_headless door_game door_platform)
# Their main: a program that skipped a case and failed none ends with 77.
add_library(test_main STATIC tests/support/test_main.cpp)
target_compile_options(test_main PRIVATE ${KRELLDROP_WARNINGS})
target_link_libraries(test_main PUBLIC GTest::gtest)
# A test program from one source, linked with the given libraries and run
# as one CTest test in build/tests, shown as skipped when a case was.
function(krelldrop_test_program src)
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_options(${name} PRIVATE ${KRELLDROP_WARNINGS})
  target_compile_definitions(${name} PRIVATE TESTS_DIR="${CMAKE_SOURCE_DIR}/tests" BUILD_DIR="${CMAKE_BINARY_DIR}")
  target_link_libraries(${name} PRIVATE ${ARGN} test_main)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()

file(GLOB TEST_SOURCES CONFIGURE_DEPENDS tests/test_*.cpp)
foreach(src ${TEST_SOURCES})
  krelldrop_test_program(${src} test_support)
endforeach()
include(cmake/desktop_tests.cmake OPTIONAL)

add_test(NAME table_font_placement
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/cmake/table_font_test.sh ${CMAKE_SOURCE_DIR}/cmake/place_table_font.cmake)

# The doors: each layer sees what it may use and not what lies across, and
# what it reads by a path relative to its own folder across a door is found
# (the back ends add their own cases, cmake/backend.cmake); no compile of the
# build reads across its doors; every header a back end may include
# compiles on its own.
krelldrop_add_door_case(console console/machine.h backends/headless/headless.h)
krelldrop_add_door_case(game platform/console.h console/host.h game console/random.h)
krelldrop_add_door_case(test_core_clock tests/support/inspector.h console/random.h)
get_property(HOST_DOOR_HEADERS GLOBAL PROPERTY KRELLDROP_DOOR_host)
foreach(header ${HOST_DOOR_HEADERS})
  set_property(GLOBAL APPEND PROPERTY KRELLDROP_DOOR_CASES "door_host|${CMAKE_BINARY_DIR}/doors/host|${header}|")
endforeach()
get_property(DOOR_CASES GLOBAL PROPERTY KRELLDROP_DOOR_CASES)
add_test(NAME include_doors COMMAND bash ${CMAKE_SOURCE_DIR}/tests/cmake/door_test.sh ${CMAKE_CXX_COMPILER}
  ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${DOOR_CASES})
