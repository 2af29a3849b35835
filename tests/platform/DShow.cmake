qm_add_test(DShowTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DShowTest.cpp
  LIBS qm_platform)
qm_add_test(DShowVideoTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DShowVideoTest.cpp
  LIBS qm_platform)
