qm_add_fuzzer(archive_dir SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/archive_dir.cpp LIBS qm_core)
