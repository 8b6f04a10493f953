// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "core/Snippet.h"

class QSettings;

namespace typlark::app {

// Shell scripts that reached this computer through sync (another computer,
// or another person sharing the folder, wrote them) do not run until the
// user has seen them here. What is held and what was allowed is kept by the
// script's SHA-256 in this computer's own settings, never in the library or
// the sync folder. Scripts written here are never held.
class ScriptAllowance {
public:
    // The sentence an expansion of a held script ends with.
    static constexpr const char* heldSentence =
        "This snippet's script changed on another computer; open it in the editor to allow it here.";

    explicit ScriptAllowance(QSettings& settings);

    // A script arrived or changed through sync: hold it unless this exact
    // script was allowed before.
    void hold(const core::Snippet& snippet);
    // The user has seen the snippet here: its script may run.
    void allow(const core::Snippet& snippet);
    // True while the snippet's present script is one that arrived through
    // sync and has not been allowed.
    bool isHeld(const core::Snippet& snippet) const;

    static std::string digest(const core::Snippet& snippet);

private:
    QSettings& m_settings;
};

} // namespace typlark::app
