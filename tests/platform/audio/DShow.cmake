qm_add_test(DShowTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DShowTest.cpp
  LIBS qm_platform)
