qm_add_test(test_tools_qmpack SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_qmpack.cpp LIBS qm_pack)
target_compile_definitions(test_tools_qmpack PRIVATE QMPACK_EXE="$<TARGET_FILE:qmpack>")
add_dependencies(test_tools_qmpack qmpack)
