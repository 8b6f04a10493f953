# SPDX-License-Identifier: GPL-3.0-or-later
# The library store: layout, atomic files, documents, the snippet store,
# versions, find and replace, sample library and built-in packs.
target_sources(TyplarkCore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AtomicFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BuiltInPacks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FindReplace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SampleLibrary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Schema.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SnippetStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SnippetStoreEditing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SnippetStoreRecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StoreError.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StoreLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VersionStore.cpp
)
