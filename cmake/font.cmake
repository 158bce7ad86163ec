# Converts default8x16.psf.gz (PSF1, 256 glyphs of 16 bytes, glyph index =
# code page 437 code) into a C++ source.
set(FONT_PSF_GZ /usr/share/consolefonts/default8x16.psf.gz CACHE FILEPATH "8x16 PSF1 font")
set(FONT_SOURCE ${CMAKE_BINARY_DIR}/generated/font8x16.cpp)
add_custom_command(
  OUTPUT ${FONT_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DIN=${FONT_PSF_GZ} -DOUT=${FONT_SOURCE} -P ${CMAKE_SOURCE_DIR}/cmake/psf2cpp.cmake
  DEPENDS ${FONT_PSF_GZ} ${CMAKE_SOURCE_DIR}/cmake/psf2cpp.cmake
  COMMENT "Converting the built-in 8x16 font")
