# SPDX-License-Identifier: GPL-3.0-or-later
# Offsets between toolkits: plain unit tests.
typlark_add_test(NAME atspi_unit_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/atspi/ToolkitOffsetsTest.cpp
  LIBS PlatformAtspi)

# Real Qt and GTK3 fields on the test desktop (scripts/test-desktop.sh).
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_executable(atspi_qt_fields ${CMAKE_CURRENT_LIST_DIR}/atspi/AtspiQtFields.cpp)
target_link_libraries(atspi_qt_fields PRIVATE Qt6::Widgets)

typlark_add_test(NAME atspi_integration_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/atspi/AtspiIntegrationTest.cpp
  LIBS PlatformAtspi ExpansionEngine
  LABELS integration)
add_dependencies(atspi_integration_tests atspi_qt_fields)
target_compile_definitions(atspi_integration_tests PRIVATE
  TYPLARK_ATSPI_QT_APP="$<TARGET_FILE:atspi_qt_fields>"
  TYPLARK_ATSPI_GTK_APP="${CMAKE_CURRENT_LIST_DIR}/atspi/atspi_gtk_fields.py")
target_include_directories(atspi_integration_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
