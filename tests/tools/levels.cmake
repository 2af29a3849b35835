# Test tools around the shipped levels, built beside the tests and never
# part of the game: the mortal pilot's finishing odds per level, and the
# gallery of level screenshots on the real window (run under an X server).
add_executable(level_odds levels/level_odds.cpp)
target_link_libraries(level_odds PRIVATE qm_test_support)
# Their games run in folders of the build tree, never the system's.
set(levels_work ${CMAKE_BINARY_DIR}/testwork/levels)
target_compile_definitions(level_odds PRIVATE QM_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QM_TOOL_WORK_DIR="${levels_work}")
add_executable(level_gallery levels/level_gallery.cpp)
target_link_libraries(level_gallery PRIVATE qm_test_support)
target_compile_definitions(level_gallery PRIVATE QM_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QM_TOOL_WORK_DIR="${levels_work}")
