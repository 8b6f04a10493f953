# SPDX-License-Identifier: GPL-3.0-or-later
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

typlark_add_test(NAME app_shell_tests
  SOURCES
    ${PROJECT_SOURCE_DIR}/tests/support/QtAppEnvironment.cpp
    shell/StartupTest.cpp
    shell/OpenDispatchTest.cpp
    shell/QuitTest.cpp
    shell/WiringTest.cpp
    shell/WindowsTest.cpp
    shell/ProcessTest.cpp
  LIBS TyplarkApp Qt6::Test
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)

# The executable itself on the test desktop (session bus, X server).
typlark_add_test(NAME app_shell_integration_tests
  SOURCES shell/ShellIntegrationTest.cpp
  LIBS Qt6::Core
  LABELS integration)
target_compile_definitions(app_shell_integration_tests PRIVATE TYPLARK_EXECUTABLE="$<TARGET_FILE:typlark>")
add_dependencies(app_shell_integration_tests typlark)
