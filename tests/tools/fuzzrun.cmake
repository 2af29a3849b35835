# The fuzz tests' runner (tools/fuzzrun.cmake) tells a slow input on a busy
# machine from a hang, on a stand-in fuzzer (standard-library Python only).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME test_tools_fuzzrun
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/test_fuzzrun.py)
