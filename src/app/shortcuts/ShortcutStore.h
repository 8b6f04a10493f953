// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/Signal.h"
#include "shortcuts/KeyCombo.h"

class QSettings;

namespace typlark::app {

// Where the recorded global shortcuts live: the user's settings, one key
// per shortcut name ("GlobalShortcut_searchSnippets") holding the
// combination's JSON form, or an empty text for "no shortcut". No key means
// the user never chose one, and the name's default applies.
class ShortcutStore {
public:
    static constexpr std::string_view searchSnippets = "searchSnippets";

    explicit ShortcutStore(QSettings& settings);

    std::optional<shortcuts::KeyCombo> shortcut(std::string_view name) const;
    // Whether the user (or the conflict monitor) stored a value.
    bool isStored(std::string_view name) const;
    void setShortcut(std::string_view name, std::optional<shortcuts::KeyCombo> combo);

    static std::optional<shortcuts::KeyCombo> defaultFor(std::string_view name);
    static std::string key(std::string_view name);

    // A recorder field started or ended recording: the desktop-wide grab is
    // let go meanwhile, or the keys would never reach the field.
    void setRecording(bool recording);
    bool recording() const { return m_recording; }

    // After every setShortcut, with the name.
    core::Signal<std::string> changed;
    core::Signal<bool> recordingChanged;

private:
    QSettings& m_settings;
    bool m_recording = false;
};

} // namespace typlark::app
