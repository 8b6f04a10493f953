# SPDX-License-Identifier: GPL-3.0-or-later
# The accessibility replace engine.
target_sources(ExpansionEngine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AXReplaceEngine.cpp
)
