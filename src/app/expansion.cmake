# SPDX-License-Identifier: GPL-3.0-or-later
# Expansion: the keystroke tap's key handling, the expansion controller and
# its desktop assembly (keyboard listener, engines, sounds, input methods).
pkg_check_modules(CANBERRA REQUIRED IMPORTED_TARGET libcanberra)
target_sources(TyplarkApp PRIVATE
  expansion/AppControllerExpansion.cpp
  expansion/DesktopExpansion.cpp
  expansion/ExpansionController.cpp
  expansion/InputMethodProbe.cpp
  expansion/KeystrokeTap.cpp
)
target_link_libraries(TyplarkApp PRIVATE PkgConfig::CANBERRA)
