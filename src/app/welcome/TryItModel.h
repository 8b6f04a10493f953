// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Signal.h"
#include "matcher/Match.h"
#include "matcher/TriggerMatcher.h"

namespace typlark::core {
class Clock;
class FlightRecorder;
class SnippetStore;
} // namespace typlark::core

namespace typlark::platform {
class TextEditorLauncher;
}

namespace typlark::app {

// The try-it field's model: a trigger matcher of its own over the library's
// rules (the keystroke tap's is never touched), the rendering of a matched
// snippet into text, the count of expansions and the one-line note under
// the field. Nothing typed here is saved, sent or inserted anywhere else.
// GUI thread only.
class TryItModel {
public:
    struct Note {
        enum class Kind { worked, missed, refused, hint };
        Kind kind;
        // May hold key markup ("[[Tab]]").
        std::string text;
        bool operator==(const Note&) const = default;
    };
    struct Example {
        std::string trigger;
        std::string label;
        bool operator==(const Example&) const = default;
    };
    struct TypeRequest {
        int token = 0;
        std::string text;
    };
    struct Expansion {
        std::string text;
        // Characters the caret sits before the end of the text.
        std::int64_t caretFromEnd = 0;
    };
    struct Hooks {
        // Every required permission is granted; true when empty.
        std::function<bool()> permissionsSatisfied;
        // The clipboard's text for the clipboard token.
        std::function<std::optional<std::string>()> clipboardText;
        // The desktop's text editor; none when there is none.
        platform::TextEditorLauncher* textEditor = nullptr;
        // Where the scratch page's folder goes; $XDG_RUNTIME_DIR, else /tmp, when empty.
        std::string scratchRoot;
    };

    TryItModel(core::SnippetStore& store, core::FlightRecorder& recorder, const core::Clock& clock, Hooks hooks);

    // Builds the matcher again from the library as it is now.
    void rebuild();

    // At most four snippets to offer: sig, addr, ph and date first, then the
    // shortest triggers; none that runs a script, asks AI, carries
    // formatting or asks for fill-ins.
    std::vector<Example> examples() const;
    // The expansion keys in words ("Tab or Space") and in key markup.
    std::string fireKey() const;
    std::string fireKeyMarkup() const;

    // One typed character: the match it completes, else the note follows
    // (a near miss says why nothing happened).
    std::optional<matcher::Match> feed(std::string_view character);
    void backspace(int count);
    void resetMatcher();
    // A text was just typed into the field by an example button.
    void typed(const std::string& text);
    // The matched snippet rendered, or a refusal note and none.
    std::optional<Expansion> expansion(const matcher::Match& match);

    // Whether the desktop has a text editor to try the same in.
    bool canOpenTextEditor() const;
    // A new empty "Try Typlark.txt" in a private folder, in the text editor.
    void openTextEditor();

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    int expansions() const { return m_expansions; }
    const std::optional<Note>& note() const { return m_note; }
    void setNote(std::optional<Note> note);
    int clearToken() const { return m_clearToken; }
    // The pane's Clear button: the field empties itself and the note goes.
    void clear();
    const TypeRequest& typeRequest() const { return m_typeRequest; }
    // An example button: the field types the trigger.
    void requestType(const std::string& text);

    // The buffered characters of the matcher (tests).
    std::string matcherText() const { return m_matcher.bufferText(); }

    // After anything shown changed.
    core::Signal<> changed;

private:
    matcher::TriggerMatcher build() const;
    void dropPassingNote();
    bool permissionsSatisfied() const;

    core::SnippetStore& m_store;
    core::FlightRecorder& m_recorder;
    const core::Clock& m_clock;
    Hooks m_hooks;
    std::string m_text;
    int m_expansions = 0;
    std::optional<Note> m_note;
    int m_clearToken = 0;
    TypeRequest m_typeRequest;
    matcher::TriggerMatcher m_matcher;
};

} // namespace typlark::app
