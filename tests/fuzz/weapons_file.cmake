qm_add_fuzzer(weapons_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/weapons_file.cpp LIBS qm_play)
