# SPDX-License-Identifier: GPL-3.0-or-later
# Expansion: the keystroke tap's key handling and the expansion controller.
target_sources(TyplarkApp PRIVATE
  expansion/ExpansionController.cpp
  expansion/KeystrokeTap.cpp
)
