# Camera-facing sprites and beams on the recording device.
qm_add_test(test_graphics_sprite
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sprite.cpp
  LIBS qm_ui qm_graphics qm_core)
