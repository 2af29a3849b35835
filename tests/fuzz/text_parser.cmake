qm_add_fuzzer(text_parser SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text_parser.cpp LIBS qm_core)
