qm_add_fuzzer(records_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/records_file.cpp LIBS qm_screens)
