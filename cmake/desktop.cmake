# The real desktop back end: FreeGLUT window, GLEW, OpenGL, OpenAL Soft.
pkg_check_modules(GLUT REQUIRED IMPORTED_TARGET glut)
pkg_check_modules(GLEW REQUIRED IMPORTED_TARGET glew)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
find_package(OpenGL REQUIRED)
# It makes the program: the game on the desktop.
krelldrop_backend(desktop
  LIBRARIES PkgConfig::GLUT PkgConfig::GLEW PkgConfig::OPENAL PkgConfig::X11 OpenGL::GL
  PROGRAM krelldrop SOURCES app/main.cpp ENTRY backends/desktop/runtime.h)

# Benchmarks of the real host (bench/bench_desktop*.cpp) need it linked in;
# the benchmark targets are made later, so link them at the end.
# XTest sends the key presses of the key-to-screen benchmark through the X server.
pkg_check_modules(XTST IMPORTED_TARGET xtst)
function(krelldrop_link_desktop_benchmarks)
  file(GLOB desktop_benches CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/bench_desktop*.cpp)
  foreach(src ${desktop_benches})
    get_filename_component(name ${src} NAME_WE)
    if(TARGET ${name})
      target_link_libraries(${name} PRIVATE backend_desktop door_desktop door_host door_quiet_level PkgConfig::X11)
      target_compile_definitions(${name} PRIVATE KRELLDROP_DESKTOP_BENCH)
      if(XTST_FOUND)
        target_link_libraries(${name} PRIVATE PkgConfig::XTST)
        target_compile_definitions(${name} PRIVATE KRELLDROP_XTEST)
      endif()
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL krelldrop_link_desktop_benchmarks)
