# The renderer and its caches on the recording device (headless).
qm_add_test(test_graphics
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_graphics.cpp
  LIBS qm_ui qm_graphics qm_core)
# The renderer on the OpenGL device (needs an X server).
qm_add_test(test_graphics_display
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_graphics_display.cpp
  LIBS qm_ui qm_graphics qm_core
  LABELS display)
# The cache's pictures against their files changed on disk (needs an X server).
qm_add_test(test_texture_files_display
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_texture_files_display.cpp
  LIBS qm_ui qm_graphics qm_core
  LABELS display)
# Benchmark (not a test): a frame of 2,000 windows in 200 batches.
if(QM_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(bench_graphics_render ${CMAKE_CURRENT_LIST_DIR}/bench_render.cpp)
  target_link_libraries(bench_graphics_render PRIVATE qm_ui qm_graphics qm_core benchmark::benchmark)
  # Its files go into a folder of the build tree, never the system's.
  target_compile_definitions(bench_graphics_render PRIVATE QM_BENCH_WORK_DIR="${CMAKE_BINARY_DIR}/testwork/bench")
endif()
