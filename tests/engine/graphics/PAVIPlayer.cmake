# The video player on the recording device with a real film decoder.
qm_add_test(test_avi_player
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_avi_player.cpp
  LIBS qm_ui qm_graphics qm_core)
