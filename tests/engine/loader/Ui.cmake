# Strings, font and interface files.
qm_add_test(test_loader_ui
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_interface_file.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/test_strings_font.cpp
  LIBS qm_loader qm_ui qm_graphics qm_core)
