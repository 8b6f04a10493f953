# SPDX-License-Identifier: GPL-3.0-or-later
# The permission and menu-bar pieces are compiled straight into their test
# binaries, so they can be tested while other areas of the application are
# still being built.
find_package(Qt6 REQUIRED COMPONENTS Widgets Svg Test)
set(MENUBAR_SOURCES_DIR ${PROJECT_SOURCE_DIR}/src/app)
qt_add_resources(MENUBAR_TEST_RESOURCES ${MENUBAR_SOURCES_DIR}/menubar/icons/menubar.qrc)
set(MENUBAR_TEST_SOURCES
  ${MENUBAR_SOURCES_DIR}/permissions/PermissionState.cpp
  ${MENUBAR_SOURCES_DIR}/MenuBarState.cpp
  ${MENUBAR_SOURCES_DIR}/menubar/StatusMenuModel.cpp
  ${MENUBAR_SOURCES_DIR}/menubar/StatusItemController.cpp
  ${MENUBAR_SOURCES_DIR}/menubar/StatusMenu.cpp
  ${MENUBAR_SOURCES_DIR}/menubar/TrailingMenuRow.cpp
  ${MENUBAR_SOURCES_DIR}/menubar/MenuHeader.cpp
  ${MENUBAR_SOURCES_DIR}/menubar/MenuBanner.cpp
  ${MENUBAR_SOURCES_DIR}/menubar/MenuSymbols.cpp
  ${MENUBAR_SOURCES_DIR}/permissions/PermissionRows.cpp
  ${MENUBAR_SOURCES_DIR}/permissions/PermissionWindow.cpp
  ${MENUBAR_SOURCES_DIR}/windows/LinkedText.cpp
  ${MENUBAR_SOURCES_DIR}/windows/EscapableWindow.cpp
  ${MENUBAR_SOURCES_DIR}/windows/MoveToApplications.cpp
  ${MENUBAR_SOURCES_DIR}/windows/MainMenu.cpp
  ${MENUBAR_TEST_RESOURCES}
)
add_library(MenubarUnderTest STATIC ${MENUBAR_TEST_SOURCES})
set_target_properties(MenubarUnderTest PROPERTIES AUTOMOC ON)
target_include_directories(MenubarUnderTest PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(MenubarUnderTest PUBLIC TyplarkCore Platform PlatformPermissions TyplarkUI Qt6::Widgets Qt6::Svg)

typlark_add_test(NAME app_permission_tests
  SOURCES
    menubar/PermissionStateTest.cpp
    menubar/StatusMenuModelTest.cpp
  LIBS MenubarUnderTest)

typlark_add_test(NAME app_menubar_widget_tests
  SOURCES
    ${PROJECT_SOURCE_DIR}/tests/support/QtAppEnvironment.cpp
    menubar/StatusMenuWidgetTest.cpp
    menubar/LinkedTextTest.cpp
    menubar/PermissionWindowTest.cpp
    menubar/MoveToApplicationsTest.cpp
    menubar/MainMenuTest.cpp
    menubar/StatusItemTest.cpp
  LIBS MenubarUnderTest
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)

# The tray mark on the test desktop (Xvfb with trayer).
typlark_add_test(NAME app_menubar_tray_tests
  SOURCES
    ${PROJECT_SOURCE_DIR}/tests/support/QtAppEnvironment.cpp
    menubar/TrayTest.cpp
  LIBS MenubarUnderTest Qt6::Test
  LABELS integration)

# The Linux permission answers on the test desktop.
typlark_add_test(NAME app_permission_probe_tests
  SOURCES menubar/PermissionProbeTest.cpp
  LIBS PlatformPermissions PlatformAtspi
  LABELS integration)
