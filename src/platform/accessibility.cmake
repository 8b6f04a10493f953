# SPDX-License-Identifier: GPL-3.0-or-later
# The focused text element: the in-memory fake joins Platform; the AT-SPI
# implementation is its own target, PlatformAtspi, so that only the
# application and the integration tests link libatspi.
target_sources(Platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fake/FakeFocusedElement.cpp
)

pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2 gio-2.0)
add_library(PlatformAtspi STATIC
  ${CMAKE_CURRENT_LIST_DIR}/linux/atspi/AccessibilitySwitch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/atspi/AtspiFocusTracker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/atspi/AtspiFocusedElement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/atspi/ToolkitOffsets.cpp
)
target_include_directories(PlatformAtspi PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(PlatformAtspi PUBLIC Platform PkgConfig::ATSPI)
