# The thunder clips beside the program and the small sound files of the clip
# tests, both synthesised with sox at build time. Without sox (or without its
# Ogg writer) the build still succeeds: the game then plays tones, and the
# decoding tests that need a file skip.
set(THUNDER_STAMP ${CMAKE_BINARY_DIR}/thunder.stamp)
set(THUNDER_FILES)
foreach(n RANGE 1 8)
  list(APPEND THUNDER_FILES ${CMAKE_BINARY_DIR}/Thunder${n}.ogg)
endforeach()
add_custom_command(
  OUTPUT ${THUNDER_STAMP}
  BYPRODUCTS ${THUNDER_FILES}
  COMMAND bash ${CMAKE_SOURCE_DIR}/tools/make_thunder.sh ${CMAKE_BINARY_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${THUNDER_STAMP}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/make_thunder.sh
  COMMENT "Synthesising the thunder clips"
  VERBATIM)
add_custom_target(thunder_clips ALL DEPENDS ${THUNDER_STAMP})

set(CLIP_FIXTURES_STAMP ${CMAKE_BINARY_DIR}/tests/data/fixtures.stamp)
add_custom_command(
  OUTPUT ${CLIP_FIXTURES_STAMP}
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/data/make_fixtures.sh ${CMAKE_BINARY_DIR}/tests/data
  COMMAND ${CMAKE_COMMAND} -E touch ${CLIP_FIXTURES_STAMP}
  DEPENDS ${CMAKE_SOURCE_DIR}/tests/data/make_fixtures.sh
  COMMENT "Writing the clip test fixtures"
  VERBATIM)
add_custom_target(clip_fixtures DEPENDS ${CLIP_FIXTURES_STAMP})

# The clip tests want their files; the test targets are made later in the
# configure run, so the links are added at its end (a program's are made
# by krelldrop_backend).
function(krelldrop_link_clip_targets)
  foreach(t IN ITEMS test_clips test_clips_corpus test_storm)
    if(TARGET ${t})
      add_dependencies(${t} clip_fixtures thunder_clips)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL krelldrop_link_clip_targets)
