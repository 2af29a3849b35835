qm_add_fuzzer(interface_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/interface_file.cpp
  LIBS qm_loader qm_ui qm_graphics qm_core)
