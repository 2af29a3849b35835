qm_add_fuzzer(font_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/font_file.cpp
  LIBS qm_loader qm_ui qm_graphics qm_core)
