# Texture pictures (DDS, PPM/PGM, PFM, HDR, DIB) decoded and loaded on the
# recording device; ImageMagick writes the files they are checked against.
qm_add_test(TextureImageTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TextureImageTest.cpp
  LIBS qm_platform)
