// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/Clock.h"
#include "core/Date.h"
#include "core/Signal.h"
#include "core/Snippet.h"
#include "core/Uuid.h"

namespace typlark::core {
class FlightRecorder;
class SnippetStore;
} // namespace typlark::core

namespace typlark::app {

// Counts, in memory only, the phrases the user types again and again in
// other applications and offers them as new snippets. Nothing is written to
// disk; the table is gone when Typlark quits. GUI thread only: the tap's
// phrases arrive through the expansion controller's phrase hook.
class SuggestionEngine {
public:
    struct Suggestion {
        std::string text; // as first captured, trimmed
        std::int64_t count = 0;
        core::Date lastSeen{};
        std::set<std::string> apps; // application ids it was typed in
        std::uint64_t sequence = 0; // order of the latest capture, for equal times

        std::string id() const;
        bool operator==(const Suggestion&) const = default;
    };

    struct Hooks {
        // The application id of the application being typed in, none when
        // it is not known.
        std::function<std::optional<std::string>()> frontmostAppID;
        // True while typing must not be watched: a password field has focus,
        // the screen is locked, or another client holds the keyboard.
        std::function<bool()> secureInput;
        // Switches the keystroke tap's phrase capture.
        std::function<void(bool capturing, int minimum)> setCapturing;
        // Rebuilds the matcher so a new abbreviation fires at once.
        std::function<void()> rebuildMatcher;
    };

    SuggestionEngine(core::SnippetStore& store, core::FlightRecorder& recorder, const core::Clock& clock, Hooks hooks);

    // Makes the tap's capture follow the settings; switching off empties
    // the table (not the dismissed set).
    void apply();
    void record(std::string_view phrase);

    std::vector<Suggestion> pending() const;
    std::vector<Suggestion> everything() const;
    std::int64_t captured() const;
    void dismiss(const Suggestion& suggestion);
    // None when the group is gone or is a read-only pack.
    std::optional<core::Snippet> accept(const Suggestion& suggestion, const std::string& abbreviation,
                                        const std::string& label, const core::Uuid& groupID);
    void forgetEverything();

    static bool looksLikeASecret(std::string_view text);
    // Applications whose typing is never counted: terminals, password
    // managers, lock screens, Typlark itself.
    static const std::set<std::string>& neverCapture();
    static bool isNeverCaptured(const std::string& appID);

    // After any change of the table or the dismissed set.
    core::Signal<> changed;

private:
    std::vector<Suggestion> sorted(bool pendingOnly) const;

    core::SnippetStore& m_store;
    core::FlightRecorder& m_recorder;
    const core::Clock& m_clock;
    Hooks m_hooks;
    std::map<std::string, Suggestion> m_counts; // by the phrase lower-cased
    std::set<std::string> m_dismissed;
    std::uint64_t m_sequence = 0;
};

} // namespace typlark::app
