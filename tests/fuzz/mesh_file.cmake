qm_add_fuzzer(mesh_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mesh_file.cpp
  LIBS qm_loader qm_ui qm_graphics qm_core)
