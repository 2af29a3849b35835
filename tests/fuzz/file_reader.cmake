qm_add_fuzzer(file_reader SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/file_reader.cpp LIBS qm_core)
