qm_add_fuzzer(level_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/level_file.cpp LIBS qm_play)
