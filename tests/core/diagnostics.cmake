# SPDX-License-Identifier: GPL-3.0-or-later
typlark_add_test(NAME core_diagnostics_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BackupManagerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DiagnosticStateTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FlightRecorderTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DiagnosticsDayTest.cpp
  LIBS TyplarkCore)
