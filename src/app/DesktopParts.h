// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>

namespace typlark::platform {
class ColorSchemeSource;
class FileChooser;
class FileManager;
class GlobalShortcut;
class KeybindingSettings;
class Keychain;
class NetworkMonitor;
class ProcessList;
class ProcessRunner;
class ScreenLocker;
class SoundPlayer;
class TextEditorLauncher;
class UrlOpener;
class WindowFocus;
} // namespace typlark::platform

namespace typlark::app {

// The desktop services the controller and its areas use, each made through
// its platform interface. The controller fills what is left empty with the
// Linux implementations (linuxDesktopParts), so this is the one place that
// names them; tests may hand in fakes.
struct DesktopParts {
    // Null where the display offers none (the palette asks only on X11).
    std::function<std::unique_ptr<platform::GlobalShortcut>()> globalShortcut;
    std::function<std::unique_ptr<platform::WindowFocus>()> windowFocus;
    std::function<std::unique_ptr<platform::SoundPlayer>()> soundPlayer;
    // The Secret Service under the application id.
    std::function<std::unique_ptr<platform::Keychain>()> keychain;
    std::function<std::unique_ptr<platform::NetworkMonitor>()> networkMonitor;
    std::function<std::unique_ptr<platform::TextEditorLauncher>()> textEditor;
    std::function<std::unique_ptr<platform::FileManager>()> fileManager;
    // Web pages and files outside Typlark (ExternalLinks).
    std::function<std::unique_ptr<platform::UrlOpener>()> urlOpener;
    std::function<std::unique_ptr<platform::ScreenLocker>()> screenLocker;
    std::function<std::unique_ptr<platform::ColorSchemeSource>()> colorScheme;
    // The desktop's keybindings, for the shortcut scanner.
    std::function<std::unique_ptr<platform::KeybindingSettings>()> keybindings;
    std::function<std::unique_ptr<platform::FileChooser>()> fileChooser;
    // What runs the snippets' shell scripts.
    std::function<std::unique_ptr<platform::ProcessRunner>()> processRunner;
    // The user's processes, where another text expander is looked for.
    std::function<std::unique_ptr<platform::ProcessList>()> processList;
};

// The Linux implementations for every member `parts` leaves empty.
void fillLinuxDesktopParts(DesktopParts& parts);

} // namespace typlark::app
