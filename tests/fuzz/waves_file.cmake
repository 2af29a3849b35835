qm_add_fuzzer(waves_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/waves_file.cpp LIBS qm_play)
