qm_add_fuzzer(ships_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ships_file.cpp LIBS qm_play)
