# Doors between the layers. A door is a folder in the build tree that holds
# links to the given headers and to every header of the source tree that
# they include in turn, under their own paths ("console/host.h"). A target's
# include search paths are only the doors it is given, so an include by a
# path in the tree across a door fails to build. A path relative to the
# including file still builds (a quoted include looks beside its file
# first): the test include_doors finds those.
#
#   krelldrop_door(NAME HEADER...)  makes the interface target door_NAME,
#                                   and the global property KRELLDROP_DOOR_NAME
#                                   lists the headers behind it

# What each source is compiled with: the door test reads what each one
# includes with its own flags.
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

function(krelldrop_door name)
  set(dir ${CMAKE_BINARY_DIR}/doors/${name})
  file(REMOVE_RECURSE ${dir})
  set(todo ${ARGN})
  set(inside)
  while(todo)
    list(POP_FRONT todo header)
    if(header IN_LIST inside)
      continue()
    endif()
    list(APPEND inside ${header})
    file(STRINGS ${CMAKE_SOURCE_DIR}/${header} includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
      if(EXISTS ${CMAKE_SOURCE_DIR}/${included})
        list(APPEND todo ${included})
      endif()
    endforeach()
  endwhile()
  foreach(header IN LISTS inside)
    get_filename_component(folder ${dir}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${header} ${dir}/${header} SYMBOLIC)
    # A header that comes to include another widens the door: look again.
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/${header})
  endforeach()
  add_library(door_${name} INTERFACE)
  target_include_directories(door_${name} INTERFACE ${dir})
  # What lies behind it, for the test that each compiles on its own.
  set_property(GLOBAL PROPERTY KRELLDROP_DOOR_${name} ${inside})
endfunction()

# The headers of a folder of the source tree, relative to its root.
function(krelldrop_headers out)
  set(found)
  foreach(pattern IN LISTS ARGN)
    file(GLOB matches CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${pattern})
    list(APPEND found ${matches})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
