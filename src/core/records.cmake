# SPDX-License-Identifier: GPL-3.0-or-later
# Library records and their JSON forms.
target_sources(TyplarkCore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Content.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DecodeError.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExpansionGuard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JSONCoding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JSONRead.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JSONValue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SettingsParts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Snippet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SnippetGroup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SortSpec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Terminators.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TimeSaved.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TriggerEnums.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TriggerResolver.cpp
)
