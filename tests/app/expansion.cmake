# SPDX-License-Identifier: GPL-3.0-or-later
typlark_add_test(NAME app_expansion_tests
  SOURCES
    expansion/ExpansionControllerTest.cpp
    expansion/KeystrokeTapTest.cpp
  LIBS TyplarkApp)

# The keyboard listener on a real X server.
typlark_add_test(NAME app_expansion_keytap_integration
  SOURCES expansion/X11KeyTapTest.cpp
  LIBS ExpansionEngine Platform DesktopHarness
  LABELS integration)
