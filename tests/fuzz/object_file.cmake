qm_add_fuzzer(object_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/object_file.cpp
  LIBS qm_loader qm_ui qm_graphics qm_core)
