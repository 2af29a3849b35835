# The game definitions: the generator reproduces the committed data files
# byte for byte, and every template window they imply exists in the game's
# interface files (standard-library Python only).
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME test_tools_gamedata
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/gamedata/gamedata.py --check)
endif()
