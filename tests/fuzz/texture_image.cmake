qm_add_fuzzer(texture_image SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/texture_image.cpp LIBS qm_platform)
