# SPDX-License-Identifier: GPL-3.0-or-later
# The tray mark and its menu.
qt_add_resources(TYPLARK_MENUBAR_RESOURCES ${CMAKE_CURRENT_LIST_DIR}/menubar/icons/menubar.qrc)
target_sources(TyplarkApp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/menubar/StatusMenuModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menubar/StatusItemController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menubar/StatusMenu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menubar/TrailingMenuRow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menubar/MenuHeader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menubar/MenuBanner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menubar/MenuSymbols.cpp
  ${TYPLARK_MENUBAR_RESOURCES}
)
find_package(Qt6 REQUIRED COMPONENTS Svg)
target_link_libraries(TyplarkApp PUBLIC Qt6::Svg)
target_sources(TyplarkApp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AppControllerMenubar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/windows/MoveToApplications.cpp
  ${CMAKE_CURRENT_LIST_DIR}/windows/MainMenu.cpp
)
