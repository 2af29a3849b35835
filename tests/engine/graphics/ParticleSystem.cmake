# Particle systems: emission, motion, ageing, atlas cells, trails and their
# quads, on the recording device.
qm_add_test(test_graphics_particle_system
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_particle_system.cpp
  LIBS qm_ui qm_graphics qm_core)
