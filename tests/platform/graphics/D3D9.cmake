# The Direct3D 9 / D3DX layer: the effect compiler and math headless, the
# OpenGL device under an X server.
qm_add_test(D3DXTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/D3DXTest.cpp
  LIBS qm_platform)
qm_add_test(D3D9DisplayTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/D3D9DisplayTest.cpp
  LIBS qm_platform
  LABELS display)
qm_add_test(D3D9PresentDisplayTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/D3D9PresentDisplayTest.cpp
  LIBS qm_platform
  LABELS display)
qm_add_test(D3D9FlushDisplayTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/D3D9FlushDisplayTest.cpp
  LIBS qm_platform
  LABELS display)
qm_add_test(D3D9TextureDisplayTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/D3D9TextureDisplayTest.cpp
  LIBS qm_platform
  LABELS display)
qm_add_test(D3D9ClearCellsDisplayTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/D3D9ClearCellsDisplayTest.cpp
  LIBS qm_platform
  LABELS display)
qm_add_test(D3D9CheapPathsDisplayTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/D3D9CheapPathsDisplayTest.cpp
  LIBS qm_platform
  LABELS display)
