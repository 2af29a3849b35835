# Object-definition and binary mesh files.
qm_add_test(test_loader_objects
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_object_files.cpp
  LIBS qm_loader qm_ui qm_graphics qm_core)
