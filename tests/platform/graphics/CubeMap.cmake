# Cube maps read from DDS files (and flat pictures) on the OpenGL device,
# their faces and levels read back (needs an X server).
qm_add_test(CubeMapDisplayTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CubeMapDisplayTest.cpp
  LIBS qm_platform
  LABELS display)
