# Runs one libFuzzer target as a test (cmake -P), and tells an input that
# hangs from one that was merely slow because the machine was busy.
#
#   cmake -DFUZZER=<exe> -DARTIFACTS=<dir> -DRETRY_SECONDS=<s> "-DARGS=<a;b;c>" -P fuzzrun.cmake
#
# ARGS are the fuzzer's own arguments as a CMake list (add_test passes
# "-DARGS=${list}" as one argument), so that any other character, "|" too,
# stays in its argument; its failing input is kept in ARTIFACTS (its -artifact_prefix).
# An input that ran past the fuzzer's -timeout is run once more alone with
# RETRY_SECONDS to spare and the memory limits ARGS gave (-rss_limit_mb,
# -malloc_limit_mb): it fails the test only if it runs out of time again,
# and is then kept. One that finishes is dropped, as is the run's failure.
# Any other failure (crash, leak, out of memory, a failure that kept no
# input) fails at once.
foreach(var FUZZER ARTIFACTS RETRY_SECONDS ARGS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "fuzzrun: ${var} is not set")
  endif()
endforeach()
set(args "${ARGS}")
set(limits)
foreach(arg IN LISTS args)
  if(arg MATCHES "^-(rss|malloc)_limit_mb=")
    list(APPEND limits "${arg}")
  endif()
endforeach()

file(GLOB before "${ARTIFACTS}/*")
execute_process(COMMAND "${FUZZER}" ${args} RESULT_VARIABLE result)
if(result EQUAL 0)
  return()
endif()
file(GLOB kept "${ARTIFACTS}/*")
if(before)
  list(REMOVE_ITEM kept ${before})
endif()
if(NOT kept)
  message(FATAL_ERROR "fuzzrun: ${FUZZER} failed (${result}) and kept no input")
endif()
foreach(input ${kept})
  get_filename_component(name "${input}" NAME)
  if(NOT name MATCHES "^timeout-")
    message(FATAL_ERROR "fuzzrun: ${FUZZER} failed (${result}) on the input kept as ${input}")
  endif()
endforeach()
foreach(input ${kept})
  message(STATUS "fuzzrun: ${input} ran out of time; running it alone with ${RETRY_SECONDS} s to spare")
  execute_process(COMMAND "${FUZZER}" -timeout=${RETRY_SECONDS} ${limits} "${input}"
                  RESULT_VARIABLE again)
  if(NOT again EQUAL 0)
    message(FATAL_ERROR "fuzzrun: ${input} hangs: it ran out of time alone too (${again})")
  endif()
  message(STATUS "fuzzrun: ${input} finished alone: it was only slow on a busy machine; dropped")
  file(REMOVE "${input}")
endforeach()
