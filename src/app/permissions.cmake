# SPDX-License-Identifier: GPL-3.0-or-later
# Permissions: the state model, the permission window and its rows.
target_sources(TyplarkApp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/permissions/PermissionState.cpp
)
target_link_libraries(TyplarkApp PUBLIC PlatformPermissions)
target_sources(TyplarkApp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/permissions/PermissionRows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/permissions/PermissionWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/windows/LinkedText.cpp
)
