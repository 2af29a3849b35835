# The video player on the recording device with a real film decoder.
qm_add_test(test_avi_player
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_avi_player.cpp
  LIBS qm_ui qm_graphics qm_core)
# A film into the texture of the OpenGL device, read back (needs an X server).
qm_add_test(test_avi_player_display
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_avi_player_display.cpp
  LIBS qm_ui qm_graphics qm_core
  LABELS display)
# A film with its sound, heard through OpenAL Soft's wave-file output.
qm_add_test(test_avi_player_sound
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_avi_player_sound.cpp
  LIBS qm_ui qm_graphics qm_core)
