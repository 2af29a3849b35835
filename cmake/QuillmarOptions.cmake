# Compiler settings shared by every target of the tree.
add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(QM_WERROR)
  add_compile_options(-Werror)
endif()
if(QM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(QM_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# qm_add_test(name SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest executable under CTest; tests run from a scratch folder of
# their own so that files they write never meet another test's.
function(qm_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  set(work ${CMAKE_BINARY_DIR}/testwork/${name})
  file(MAKE_DIRECTORY ${work})
  target_compile_definitions(${name} PRIVATE
    QM_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QM_TEST_WORK_DIR="${work}")
  # The cases of one executable share its scratch folder, so they run one at
  # a time; different executables still run side by side.
  gtest_discover_tests(${name} WORKING_DIRECTORY ${work}
    PROPERTIES TIMEOUT 300 RESOURCE_LOCK ${name}
    DISCOVERY_TIMEOUT 60)
  # The labels are set once the discovered tests exist: a list of labels
  # passed through gtest_discover_tests would lose its separators.
  if(T_LABELS)
    set(labels_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${labels_script}
      "if(DEFINED ${name}_TESTS)\n"
      "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_script})
  endif()
endfunction()
