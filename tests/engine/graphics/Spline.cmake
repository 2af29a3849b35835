# Bezier paths: distance queries, the node ring, corrupt path files and the
# game's ten flight paths.
qm_add_test(test_graphics_spline
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_spline.cpp
  LIBS qm_graphics qm_core)
