# The game definitions: the generator reproduces the committed data files
# byte for byte, and every template window they imply exists in the game's
# interface files (standard-library Python only).
# Python is required rather than looked for, so that the check cannot drop
# out of the suite unnoticed on a machine without it.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME test_tools_gamedata
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/gamedata/gamedata.py --check)
