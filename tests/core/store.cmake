# SPDX-License-Identifier: GPL-3.0-or-later
typlark_add_test(NAME core_store_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/AtomicFileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FindReplaceTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SampleLibraryTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SchemaTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SnippetStoreEditingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SnippetStoreLoadTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SnippetStoreRecordsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StoreLayoutTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VersionStoreTest.cpp
  LIBS TyplarkCore)
