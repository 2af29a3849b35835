qm_add_fuzzer(boom_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/boom_file.cpp LIBS qm_play)
qm_add_fuzzer(corpse_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/corpse_file.cpp LIBS qm_play)
