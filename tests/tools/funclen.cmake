# No function of the game, the engine or the platform layer runs over 100
# lines (standard-library Python only; required, as for gamedata, so that the
# check cannot drop out of the suite unnoticed).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME test_tools_funclen
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/funclen.py --max 100
                 ${CMAKE_SOURCE_DIR}/engine ${CMAKE_SOURCE_DIR}/platform ${CMAKE_SOURCE_DIR}/game)
# The check itself, on sources of the shapes the tree uses.
# It writes only under its own scratch folder.
set(funclen_work ${CMAKE_BINARY_DIR}/testwork/test_tools_funclen_reading)
file(MAKE_DIRECTORY ${funclen_work})
add_test(NAME test_tools_funclen_reading
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/test_funclen.py
         WORKING_DIRECTORY ${funclen_work})
