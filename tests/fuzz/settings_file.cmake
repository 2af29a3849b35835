qm_add_fuzzer(settings_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/settings_file.cpp LIBS qm_loader)
