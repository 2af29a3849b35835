qm_add_test(DInput8Test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DInput8Test.cpp
  LIBS qm_platform)
qm_add_test(DInput8DisplayTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DInput8DisplayTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../XTestSupport.cpp
  LIBS qm_platform X11
  LABELS display xinput)
