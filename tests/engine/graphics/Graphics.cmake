# The renderer and its caches on the recording device (headless).
qm_add_test(test_graphics
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_graphics.cpp
  LIBS qm_ui qm_graphics qm_core)
