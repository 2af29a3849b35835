qm_add_fuzzer(actions_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/actions_file.cpp
  LIBS qm_input qm_core)
