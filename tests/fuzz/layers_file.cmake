qm_add_fuzzer(layers_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/layers_file.cpp LIBS qm_play)
