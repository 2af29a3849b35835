# Camera-facing sprites and beams on the recording device.
qm_add_test(test_graphics_sprite
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sprite.cpp
  LIBS qm_ui qm_graphics qm_core)
# A sprite and a particle drawn on the OpenGL device (needs an X server).
qm_add_test(test_graphics_sprite_display
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sprite_display.cpp
  LIBS qm_ui qm_graphics qm_core
  LABELS display)
