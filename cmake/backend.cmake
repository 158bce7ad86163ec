# A back end, in one call: its door (the headers of backends/NAME), its
# library backend_NAME (backends/NAME/*.cpp), which sees the machine only
# through the host door, and its case in the include_doors test. With
# PROGRAM, its program too: an executable of that name from SOURCES, which
# sees only the back end's ENTRY header and the game's main routine
# (game/routines.h), with the program's files (the thunder clips, the table
# font) built beside it, and a door case of its own.
#
#   krelldrop_backend(NAME [LIBRARIES lib...]
#                     [PROGRAM program SOURCES source... ENTRY header])
#
# NAME      the folder backends/NAME. Every .cpp in it goes into the library
#           and every .h behind its door, found anew at each build.
# LIBRARIES what the library links beyond the console layer, privately:
#           anything target_link_libraries takes (a target, an imported
#           one such as PkgConfig::X11, a library's name).
# SOURCES   the program's own sources, paths from the source root; they
#           must lie outside backends/NAME (a main() there would go into the
#           library too), as app/main.cpp does.
# ENTRY     the back end's one header that SOURCES include, a path from the
#           source root (backends/desktop/runtime.h).
function(krelldrop_backend name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PROGRAM;ENTRY" "LIBRARIES;SOURCES")
  krelldrop_headers(headers backends/${name}/*.h)
  krelldrop_door(${name} ${headers})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/backends/${name}/*.cpp)
  add_library(backend_${name} STATIC ${sources})
  target_compile_options(backend_${name} PRIVATE ${KRELLDROP_WARNINGS})
  target_link_libraries(backend_${name} PUBLIC console PRIVATE door_${name} door_host ${arg_LIBRARIES})
  krelldrop_add_door_case(backend_${name} console/host.h console/machine.h
    backends/${name} console/keyboard.h)
  if(arg_PROGRAM)
    krelldrop_door(program_${arg_PROGRAM} ${arg_ENTRY} game/routines.h)
    add_executable(${arg_PROGRAM} ${arg_SOURCES})
    target_compile_options(${arg_PROGRAM} PRIVATE ${KRELLDROP_WARNINGS})
    target_link_libraries(${arg_PROGRAM} PRIVATE game backend_${name} door_program_${arg_PROGRAM})
    add_dependencies(${arg_PROGRAM} table_font)
    if(TARGET thunder_clips)
      add_dependencies(${arg_PROGRAM} thunder_clips)
    endif()
    list(GET arg_SOURCES 0 first)
    cmake_path(ABSOLUTE_PATH first BASE_DIRECTORY ${CMAKE_SOURCE_DIR})
    cmake_path(GET first PARENT_PATH from)
    krelldrop_add_door_case(${arg_PROGRAM} ${arg_ENTRY} console/host.h ${from} console/random.h)
  endif()
endfunction()

# A case of the include_doors test: with the target's own include folders,
# `inside` compiles and `across` is not found. With a folder of the target's
# sources (relative to the source tree or absolute) and a header across its
# doors, that header included by a path relative to the folder builds and
# the test finds it.
#
#   krelldrop_add_door_case(target inside across [folder header])
function(krelldrop_add_door_case target inside across)
  set(try)
  if(ARGC GREATER 3)
    cmake_path(ABSOLUTE_PATH ARGV3 BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE from)
    file(RELATIVE_PATH path ${from} ${CMAKE_SOURCE_DIR}/${ARGV4})
    set(try "|${from}|${path}")
  endif()
  set_property(GLOBAL APPEND PROPERTY KRELLDROP_DOOR_CASES
    "${target}|$<JOIN:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,:>|${inside}|${across}${try}")
endfunction()
