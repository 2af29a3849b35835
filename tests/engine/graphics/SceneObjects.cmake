# Oriented boxes, mesh parts and game objects (headless, recording device).
qm_add_test(test_scene_objects
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_obb.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_scene_objects.cpp
  LIBS qm_ui qm_graphics qm_core)
# A game object drawn on the OpenGL device (needs an X server).
qm_add_test(test_scene_objects_display
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_scene_objects_display.cpp
  LIBS qm_ui qm_graphics qm_core
  LABELS display)
