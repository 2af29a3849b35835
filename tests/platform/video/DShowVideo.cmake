qm_add_test(DShowVideoTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DShowVideoTest.cpp
  LIBS qm_platform)
