# SPDX-License-Identifier: GPL-3.0-or-later
typlark_add_test(NAME core_records_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/JSONCodingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RecordFixtureTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SettingsRecordTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SnippetRecordTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SortSpecTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TerminatorsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TriggerResolverTest.cpp
  LIBS TyplarkCore)
