# The high-score table's font beside the program as lucon.ttf: a copy of a
# freely licensed monospace TrueType font (DejaVu Sans Mono). The copy runs
# at every build, as it must find out whether lucon.ttf is still the build's
# own copy: a lucon.ttf put there by the user is kept as it is.
set(TABLE_FONT_TTF /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf CACHE FILEPATH
  "Monospace TrueType font placed beside the program as lucon.ttf")
add_custom_target(table_font ALL
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${TABLE_FONT_TTF} -DTARGET=${CMAKE_BINARY_DIR}/lucon.ttf
    -DRECORD=${CMAKE_BINARY_DIR}/lucon.ttf.placed -P ${CMAKE_SOURCE_DIR}/cmake/place_table_font.cmake
  VERBATIM)
