# Benchmark (not a test): the game's pictures checked, decoded and made into
# textures on the OpenGL device (when an X server is there).
if(QM_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(bench_texture_load ${CMAKE_CURRENT_LIST_DIR}/TextureLoadBench.cpp)
  target_link_libraries(bench_texture_load PRIVATE qm_platform benchmark::benchmark)
  target_compile_definitions(bench_texture_load PRIVATE QM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
