# SPDX-License-Identifier: GPL-3.0-or-later
# Small helpers shared by the module and test CMake files.

# typlark_add_test(NAME name SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest binary, registered with CTest under its own name.
function(typlark_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} TestSupport GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    TYPLARK_TEST_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
    TYPLARK_TEST_OUTPUT="${PROJECT_BINARY_DIR}/test-output")
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set(labels unit)
  if(T_LABELS)
    set(labels ${T_LABELS})
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${labels}" TIMEOUT 300)
  # Tests on the shared X display take turns: focus and the keyboard are
  # global to it.
  if("integration" IN_LIST labels)
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK x11-desktop)
  endif()
  if(T_ENVIRONMENT)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
endfunction()
