qm_add_test(test_platform_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/Win32FileTest.cpp LIBS qm_platform)
