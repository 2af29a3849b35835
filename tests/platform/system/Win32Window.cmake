qm_add_test(Win32WindowTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/Win32WindowTest.cpp
  LIBS qm_platform)
qm_add_test(Win32WindowDisplayTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/Win32WindowDisplayTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../XTestSupport.cpp
  LIBS qm_platform X11
  LABELS display xinput)
