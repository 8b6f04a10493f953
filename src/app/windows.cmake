# SPDX-License-Identifier: GPL-3.0-or-later
# Window presentation shared by every window of the application.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TYPLARK_SHELL_XCB REQUIRED IMPORTED_TARGET xcb)

target_sources(TyplarkApp PRIVATE
  windows/EscapableWindow.cpp
  windows/TaskbarHint.cpp
  windows/WindowRegistry.cpp
)
target_link_libraries(TyplarkApp PRIVATE PkgConfig::TYPLARK_SHELL_XCB)
