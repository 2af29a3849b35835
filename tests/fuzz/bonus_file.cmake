qm_add_fuzzer(bonus_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bonus_file.cpp LIBS qm_play)
