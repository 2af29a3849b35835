# The fuzz tests' runner (tools/fuzzrun.cmake) tells a slow input on a busy
# machine from a hang, on a stand-in fuzzer (standard-library Python only).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
# It writes only under its own scratch folder.
set(fuzzrun_work ${CMAKE_BINARY_DIR}/testwork/test_tools_fuzzrun)
file(MAKE_DIRECTORY ${fuzzrun_work})
add_test(NAME test_tools_fuzzrun
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/test_fuzzrun.py
         WORKING_DIRECTORY ${fuzzrun_work})
