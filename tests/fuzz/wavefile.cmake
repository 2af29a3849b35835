qm_add_fuzzer(wavefile SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/wavefile.cpp LIBS qm_audio)
