# SPDX-License-Identifier: GPL-3.0-or-later
typlark_add_test(NAME ax_engine_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AXReplaceEngineTest.cpp
  LIBS ExpansionEngine Platform)
