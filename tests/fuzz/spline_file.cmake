qm_add_fuzzer(spline_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/spline_file.cpp LIBS qm_graphics qm_core)
