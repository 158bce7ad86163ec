# The real desktop: FreeGLUT window, GLEW, OpenGL, OpenAL Soft.
pkg_check_modules(GLUT REQUIRED IMPORTED_TARGET glut)
pkg_check_modules(GLEW REQUIRED IMPORTED_TARGET glew)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
find_package(OpenGL REQUIRED)
file(GLOB DESKTOP_SOURCES CONFIGURE_DEPENDS console/desktop/*.cpp)
add_library(console_desktop STATIC ${DESKTOP_SOURCES})
target_include_directories(console_desktop PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(console_desktop PRIVATE ${KRELLDROP_WARNINGS})
target_link_libraries(console_desktop PUBLIC console PkgConfig::GLUT PkgConfig::GLEW PkgConfig::OPENAL OpenGL::GL)

add_executable(krelldrop app/main.cpp)
target_compile_options(krelldrop PRIVATE ${KRELLDROP_WARNINGS})
target_link_libraries(krelldrop PRIVATE game console_desktop)
