# SPDX-License-Identifier: GPL-3.0-or-later
# Small helpers shared by the module and test CMake files.

# typlark_unity_defaults(ON|OFF)
# Whether the targets made from here on compile their sources in batches,
# one compiler run per batch: the files of a library share most of their
# headers (Qt, the standard library, nlohmann/json), whose parsing and
# templates are most of a file's compile time. A file that cannot share a
# batch says so with SKIP_UNITY_BUILD_INCLUSION and a reason; CMake leaves
# out by itself the files that carry definitions of their own.
macro(typlark_unity_defaults enabled)
  if(${enabled})
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
  else()
    set(CMAKE_UNITY_BUILD OFF)
  endif()
endmacro()

# GCC takes a batched .cpp for a header and warns that a type from its
# anonymous namespace is used by a class beside it, which is what the file
# meant; the batch is still one translation unit.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<BOOL:$<TARGET_PROPERTY:UNITY_BUILD>>:-Wno-subobject-linkage>)
endif()

# typlark_add_test(NAME name SOURCES ... LIBS ... [LABELS ...] [ALSO_WITHOUT_WM])
# One GoogleTest binary, registered with CTest under its own name.
# ALSO_WITHOUT_WM registers it a second time, as name_no_wm, on a desktop of
# its own that has no window manager (scripts/test-desktop.sh run inside the
# one the tests run on).
function(typlark_add_test)
  cmake_parse_arguments(T "ALSO_WITHOUT_WM" "NAME" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  # A test's sources compile in batches, one compiler run each: they share
  # the headers (GoogleTest, Qt, the libraries under test) and the templates
  # instantiated from them, which are most of a test file's compile time.
  if(TYPLARK_UNITY_TESTS)
    set_target_properties(${T_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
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
  if(T_ALSO_WITHOUT_WM)
    add_test(NAME ${T_NAME}_no_wm COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/test-desktop.sh $<TARGET_FILE:${T_NAME}>)
    # Its desktop ends a little before CTest's limit, so it cleans up itself.
    set(environment ${T_ENVIRONMENT} TYPLARK_DESKTOP_WM=none TYPLARK_DESKTOP_TIMEOUT=280)
    set_tests_properties(${T_NAME}_no_wm PROPERTIES LABELS "${labels}" TIMEOUT 300 ENVIRONMENT "${environment}")
  endif()
endfunction()
