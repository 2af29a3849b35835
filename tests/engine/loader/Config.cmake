qm_add_test(test_loader_config SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_config.cpp LIBS qm_loader)
