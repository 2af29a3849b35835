qm_add_fuzzer(dds_image SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/dds_image.cpp LIBS qm_platform)
