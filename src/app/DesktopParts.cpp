// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DesktopParts.h"

#include <QDBusConnection>

#include "app/AppController.h"
#include "platform/ProcessList.h"
#include "platform/ProcessRunner.h"
#include "platform/linux/CanberraSoundPlayer.h"
#include "platform/linux/DBusFileManager.h"
#include "platform/linux/DesktopUrlOpener.h"
#include "platform/linux/GioKeybindingSettings.h"
#include "platform/linux/GioTextEditorLauncher.h"
#include "platform/linux/LoginctlScreenLocker.h"
#include "platform/linux/NetlinkNetworkMonitor.h"
#include "platform/linux/PortalColorScheme.h"
#include "platform/linux/PortalFileChooser.h"
#include "platform/linux/SecretServiceKeychain.h"
#include "platform/linux/X11GlobalShortcut.h"
#include "platform/linux/X11WindowFocus.h"

namespace typlark::app {

namespace {

// Stores `make` only when `factory` is empty, so factories a caller or test set beforehand are
// kept.
template <typename Factory, typename Make> void fill(Factory& factory, Make make)
{
    if (!factory) {
        factory = std::move(make);
    }
}

} // namespace

// Only factories are stored here; no Linux object is created until a factory is called, so a
// missing service fails at that call, not here.
void fillLinuxDesktopParts(DesktopParts& parts)
{
    // The explicit return type turns what X11GlobalShortcut::open returns into the interface
    // pointer the member expects.
    fill(parts.globalShortcut,
         []() -> std::unique_ptr<platform::GlobalShortcut> { return platform::X11GlobalShortcut::open(); });
    fill(parts.windowFocus,
         []() -> std::unique_ptr<platform::WindowFocus> { return platform::X11WindowFocus::open(); });
    fill(parts.soundPlayer,
         []() -> std::unique_ptr<platform::SoundPlayer> { return std::make_unique<platform::CanberraSoundPlayer>(); });
    fill(parts.keychain, []() -> std::unique_ptr<platform::Keychain> {
        // Entries are kept under AppController::appID().
        return std::make_unique<platform::SecretServiceKeychain>(AppController::appID());
    });
    // The return type is whatever makeNetlinkNetworkMonitor returns, converted to the member's
    // type on assignment.
    fill(parts.networkMonitor, [] { return platform::makeNetlinkNetworkMonitor(); });
    fill(parts.textEditor, []() -> std::unique_ptr<platform::TextEditorLauncher> {
        return std::make_unique<platform::GioTextEditorLauncher>();
    });
    fill(parts.fileManager,
         []() -> std::unique_ptr<platform::FileManager> { return std::make_unique<platform::DBusFileManager>(); });
    fill(parts.urlOpener,
         []() -> std::unique_ptr<platform::UrlOpener> { return std::make_unique<platform::DesktopUrlOpener>(); });
    fill(parts.screenLocker, []() -> std::unique_ptr<platform::ScreenLocker> {
        return std::make_unique<platform::LoginctlScreenLocker>();
    });
    fill(parts.colorScheme, []() -> std::unique_ptr<platform::ColorSchemeSource> {
        return std::make_unique<platform::PortalColorScheme>();
    });
    fill(parts.keybindings, []() -> std::unique_ptr<platform::KeybindingSettings> {
        return std::make_unique<platform::GioKeybindingSettings>();
    });
    fill(parts.fileChooser, []() -> std::unique_ptr<platform::FileChooser> {
        // The session bus is fetched when the factory is called, not when it is stored.
        return std::make_unique<platform::PortalFileChooser>(QDBusConnection::sessionBus());
    });
    fill(parts.processRunner, [] { return platform::makeSpawnProcessRunner(); });
    // The list that findCompetitors and CompetitorWatcher read.
    fill(parts.processList, [] { return platform::makeProcProcessList(); });
}

} // namespace typlark::app
