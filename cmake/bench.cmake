# The benchmarks, each with the doors it measures through.
find_package(benchmark REQUIRED)
function(krelldrop_bench name)
  add_executable(${name} bench/${name}.cpp)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_compile_options(${name} PRIVATE ${KRELLDROP_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARGN} benchmark::benchmark)
endfunction()
krelldrop_bench(bench_clock console door_host door_platform)
krelldrop_bench(bench_frame console door_host)
krelldrop_bench(bench_entry game backend_headless door_headless door_game)
# The real path through the desktop back end (linked in by desktop.cmake);
# a level emptied of its swarm, shared with the play tests.
krelldrop_door(quiet_level tests/support/quiet_level.h)
krelldrop_bench(bench_desktop game door_game)
