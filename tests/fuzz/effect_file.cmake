qm_add_fuzzer(effect_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/effect_file.cpp LIBS qm_platform)
