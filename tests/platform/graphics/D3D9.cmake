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
qm_add_test(D3D9CopyDrawsDisplayTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/D3D9CopyDrawsDisplayTest.cpp
  LIBS qm_platform
  LABELS display)
# What a level's background layers cost the device (a timing, not a test).
if(QM_BENCH)
  add_executable(bench_layers ${CMAKE_CURRENT_LIST_DIR}/bench_layers.cpp)
  target_link_libraries(bench_layers PRIVATE qm_platform)
  target_compile_definitions(bench_layers PRIVATE QM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
