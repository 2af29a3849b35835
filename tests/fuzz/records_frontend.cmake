qm_add_fuzzer(records_frontend SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/records_frontend.cpp LIBS qm_screens)
