# SPDX-License-Identifier: GPL-3.0-or-later
# Diagnostics: backups, the flight recorder and the diagnostic state.
target_sources(TyplarkCore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BackupManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DiagnosticState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DiagnosticStateWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FlightLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FlightRecorder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OperatingSystem.cpp
)
# The diagnostic state is written on a thread of its own.
find_package(Threads REQUIRED)
target_link_libraries(TyplarkCore PUBLIC Threads::Threads)
