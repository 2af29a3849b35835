# Vertex effects: the atlas flip-book and the moving, fading texture.
qm_add_test(test_graphics_vertex_effect
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_vertex_effect.cpp
  LIBS qm_graphics qm_core)
