# SPDX-License-Identifier: GPL-3.0-or-later
# Expansion helpers: unit tests (no display), the form window offscreen, and
# the Secret Service keys under the test desktop's keyring.
typlark_add_test(NAME app_helpers_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/helpers/AIClientTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/helpers/CompetitorWatcherTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/helpers/FormModelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/helpers/ScriptRunnerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/helpers/SecureInputMonitorTest.cpp
  LIBS TyplarkApp)

find_package(Qt6 REQUIRED COMPONENTS Test)
add_executable(app_helpers_form_tests ${CMAKE_CURRENT_LIST_DIR}/helpers/FormWindowTest.cpp)
target_link_libraries(app_helpers_form_tests PRIVATE TyplarkApp Qt6::Test GTest::gtest GTest::gmock)
target_compile_definitions(app_helpers_form_tests PRIVATE
  TYPLARK_TEST_OUTPUT="${PROJECT_BINARY_DIR}/test-output")
add_test(NAME app_helpers_form_tests COMMAND app_helpers_form_tests)
set_tests_properties(app_helpers_form_tests PROPERTIES LABELS unit TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

typlark_add_test(NAME app_helpers_keyring_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/helpers/SecretServiceKeychainTest.cpp
  LIBS TyplarkApp
  LABELS integration)

# The secure-input source against a real GTK3 password entry.
add_executable(app_helpers_secure_input_integration ${CMAKE_CURRENT_LIST_DIR}/helpers/SecureInputDesktopTest.cpp)
target_link_libraries(app_helpers_secure_input_integration PRIVATE TyplarkApp GTest::gtest)
target_compile_definitions(app_helpers_secure_input_integration PRIVATE
  TYPLARK_ATSPI_GTK_APP="${PROJECT_SOURCE_DIR}/tests/platform/atspi/atspi_gtk_fields.py")
add_test(NAME app_helpers_secure_input_integration COMMAND app_helpers_secure_input_integration)
set_tests_properties(app_helpers_secure_input_integration PROPERTIES
  LABELS integration TIMEOUT 300 RESOURCE_LOCK x11-desktop)
