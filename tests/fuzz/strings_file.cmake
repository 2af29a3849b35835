qm_add_fuzzer(strings_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/strings_file.cpp
  LIBS qm_loader qm_ui qm_graphics qm_core)
