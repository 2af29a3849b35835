qm_add_test(DSound8Test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DSound8Test.cpp
  LIBS qm_platform)
