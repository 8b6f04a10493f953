# SPDX-License-Identifier: GPL-3.0-or-later
# Expansion helpers: scripts, AI requests and their keys, fill-in forms, the
# secure-input monitor and the competitor watcher.
find_package(CURL REQUIRED)
target_sources(TyplarkApp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CompetitorWatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProcFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SecureInputMonitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SecureInputMonitorLinux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/expansion/AIClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/expansion/FillInFormControls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/expansion/FillInFormModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/expansion/FillInFormPresenter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/expansion/FillInFormWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/expansion/ProviderKeys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/expansion/ScriptRunner.cpp
)
target_link_libraries(TyplarkApp PUBLIC CURL::libcurl)
