# SPDX-License-Identifier: GPL-3.0-or-later
typlark_add_test(NAME app_expansion_tests
  SOURCES
    expansion/ExpansionControllerTest.cpp
    expansion/KeystrokeTapTest.cpp
  LIBS TyplarkApp)
