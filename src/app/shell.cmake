# SPDX-License-Identifier: GPL-3.0-or-later
# The application shell: the controller, single instance, quit, and the
# executable.
set(TYPLARK_BUILD_NUMBER "0" CACHE STRING "Build number written into the launch record")
if(TYPLARK_DEV_BUILD)
  set(TYPLARK_APP_ID "com.fernquist.typlark.dev")
else()
  set(TYPLARK_APP_ID "com.fernquist.typlark")
endif()

target_sources(TyplarkApp PRIVATE
  AppController.cpp
  AppControllerActions.cpp
  AppControllerOpen.cpp
  AppControllerQuit.cpp
  AppControllerStartup.cpp
  AppControllerWindows.cpp
  AppControllerWiring.cpp
  LoginItem.cpp
  MenuBarState.cpp
  QuitSignals.cpp
  SingleInstance.cpp
)
set_source_files_properties(AppController.cpp PROPERTIES COMPILE_DEFINITIONS
  "TYPLARK_APP_ID=\"${TYPLARK_APP_ID}\";TYPLARK_VERSION=\"${PROJECT_VERSION}\";TYPLARK_BUILD_NUMBER=\"${TYPLARK_BUILD_NUMBER}\"")

add_executable(typlark main.cpp)
target_link_libraries(typlark PRIVATE TyplarkApp)
set_target_properties(typlark PROPERTIES AUTOMOC ON)

include(GNUInstallDirs)
install(TARGETS typlark RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/${TYPLARK_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications OPTIONAL)
