# Cut and damaged pictures of every format refused when their texture is
# made, on the recording device; ImageMagick writes the whole files.
qm_add_test(TextureDamageTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TextureDamageTest.cpp
  LIBS qm_platform)
