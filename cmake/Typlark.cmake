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

# typlark_desktop_test(test [WM openbox|none])
# Makes the CTest entry `test` (added with ${TYPLARK_TEST_DESKTOP} before
# its command) run on a throw-away desktop of its own: an X server that
# hangs takes only this binary with it, and no window or focus is shared
# with a test beside it. The desktop ends a little before CTest's limit, so
# it says why and cleans up itself.
get_filename_component(TYPLARK_TEST_DESKTOP "${CMAKE_CURRENT_LIST_DIR}/../scripts/test-desktop.sh" ABSOLUTE)
function(typlark_desktop_test test)
  cmake_parse_arguments(D "" "WM" "" ${ARGN})
  get_test_property(${test} TIMEOUT timeout)
  if(NOT timeout)
    set(timeout 300)
  endif()
  math(EXPR desktop_timeout "${timeout} - 20")
  get_test_property(${test} ENVIRONMENT environment)
  if(NOT environment)
    set(environment "")
  endif()
  # Called again after the limit changed, it replaces the old limit.
  # Without WM the run's own choice holds (TYPLARK_DESKTOP_WM in its
  # environment, openbox by default).
  list(FILTER environment EXCLUDE REGEX "^TYPLARK_DESKTOP_TIMEOUT=")
  if(D_WM)
    list(FILTER environment EXCLUDE REGEX "^TYPLARK_DESKTOP_WM=")
    list(APPEND environment TYPLARK_DESKTOP_WM=${D_WM})
  endif()
  list(APPEND environment TYPLARK_DESKTOP_TIMEOUT=${desktop_timeout})
  set_tests_properties(${test} PROPERTIES ENVIRONMENT "${environment}")
endfunction()

# typlark_add_test(NAME name SOURCES ... LIBS ... [LABELS ...] [ALSO_WITHOUT_WM]
#                  [DESKTOP_TESTS filter])
# One GoogleTest binary, registered with CTest under its own name. An
# integration test runs on a desktop of its own (typlark_desktop_test).
# ALSO_WITHOUT_WM registers it a second time, as name_no_wm, on a desktop
# that has no window manager. DESKTOP_TESTS names (as a GoogleTest filter)
# the tests of an offscreen binary that only mean something where a user's
# windows are, under a window manager (a drag, the keyboard focus): they run
# as name_desktop on a desktop of their own, and not offscreen.
function(typlark_add_test)
  cmake_parse_arguments(T "ALSO_WITHOUT_WM" "NAME;DESKTOP_TESTS" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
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
  set(labels unit)
  if(T_LABELS)
    set(labels ${T_LABELS})
  endif()
  if("integration" IN_LIST labels)
    add_test(NAME ${T_NAME} COMMAND bash ${TYPLARK_TEST_DESKTOP} $<TARGET_FILE:${T_NAME}>)
  elseif(T_DESKTOP_TESTS)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_filter=-${T_DESKTOP_TESTS})
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${labels}" TIMEOUT 300)
  if(T_ENVIRONMENT)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  if("integration" IN_LIST labels)
    typlark_desktop_test(${T_NAME})
  endif()
  if(T_ALSO_WITHOUT_WM)
    add_test(NAME ${T_NAME}_no_wm COMMAND bash ${TYPLARK_TEST_DESKTOP} $<TARGET_FILE:${T_NAME}>)
    set_tests_properties(${T_NAME}_no_wm PROPERTIES LABELS "${labels}" TIMEOUT 300)
    if(T_ENVIRONMENT)
      set_tests_properties(${T_NAME}_no_wm PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}")
    endif()
    typlark_desktop_test(${T_NAME}_no_wm WM none)
  endif()
  if(T_DESKTOP_TESTS)
    add_test(NAME ${T_NAME}_desktop COMMAND bash ${TYPLARK_TEST_DESKTOP} $<TARGET_FILE:${T_NAME}>
      --gtest_filter=${T_DESKTOP_TESTS})
    set(environment ${T_ENVIRONMENT})
    list(FILTER environment EXCLUDE REGEX "^QT_QPA_PLATFORM=")
    set_tests_properties(${T_NAME}_desktop PROPERTIES LABELS integration TIMEOUT 300)
    if(environment)
      set_tests_properties(${T_NAME}_desktop PROPERTIES ENVIRONMENT "${environment}")
    endif()
    typlark_desktop_test(${T_NAME}_desktop WM openbox)
  endif()
endfunction()
