# SPDX-License-Identifier: GPL-3.0-or-later
typlark_add_test(NAME app_expansion_tests
  SOURCES
    expansion/ExpansionControllerTest.cpp
    expansion/InputMethodProbeTest.cpp
    expansion/KeystrokeTapTest.cpp
  LIBS TyplarkApp)

# The keyboard listener on a real X server.
typlark_add_test(NAME app_expansion_keytap_integration
  SOURCES expansion/X11KeyTapTest.cpp
  LIBS ExpansionEngine Platform DesktopHarness
  LABELS integration)

# The application end to end: typlark with a library of its own, typed into
# real Qt, GTK and xterm windows.
typlark_add_test(NAME app_expansion_end_to_end
  SOURCES expansion/ExpansionEndToEndTest.cpp
  LIBS TyplarkApp DesktopHarness
  LABELS integration)
target_compile_definitions(app_expansion_end_to_end PRIVATE TYPLARK_EXECUTABLE="$<TARGET_FILE:typlark>")
add_dependencies(app_expansion_end_to_end typlark)
