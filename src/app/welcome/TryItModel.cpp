// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/welcome/TryItModel.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include <stdlib.h>

#include "app/expansion/ExpansionController.h"
#include "core/Clock.h"
#include "core/FlightRecorder.h"
#include "core/SnippetStore.h"
#include "core/TriggerResolver.h"
#include "core/Unicode.h"
#include "matcher/CaseTransform.h"
#include "platform/TextEditorLauncher.h"
#include "tokens/TokenRenderer.h"

namespace typlark::app {

namespace {

constexpr std::array<std::string_view, 4> preferredExamples{"sig", "addr", "ph", "date"};
// Caps how many candidates examples() returns.
constexpr std::size_t exampleCount = 4;

// std::find gives end() for a name not in the list, so such names rank 4, the list's size, and
// sort after every preferred one; "addr" ranks 1.
std::size_t preferredRank(const std::string& abbreviation)
{
    const auto found = std::find(preferredExamples.begin(), preferredExamples.end(), abbreviation);
    return static_cast<std::size_t>(found - preferredExamples.begin());
}

} // namespace

// m_matcher is the last member declared, so build() runs after m_store and m_hooks are set.
TryItModel::TryItModel(core::SnippetStore& store, core::FlightRecorder& recorder, const core::Clock& clock, Hooks hooks)
    : m_store(store)
    , m_recorder(recorder)
    , m_clock(clock)
    , m_hooks(std::move(hooks))
    , m_matcher(build())
{
}

// The matcher is built from the store's rules and effective terminators as they are at this call;
// rebuild() reads them again.
matcher::TriggerMatcher TryItModel::build() const
{
    return matcher::TriggerMatcher(ExpansionController::rules(m_store), m_store.settings().effectiveTerminators());
}

void TryItModel::rebuild()
{
    m_matcher = build();
}

// Skips snippets with no abbreviation, with content that is not plain text or with fields. The
// sort is stable on rank, then on trigger length in graphemes, so ties keep the order of
// orderedGroups() and of each group's snippets.
std::vector<TryItModel::Example> TryItModel::examples() const
{
    struct Candidate {
        std::size_t rank;
        std::size_t length;
        Example example;
    };
    const core::TriggerResolver resolver(m_store.settings());
    std::vector<Candidate> kept;
    for (const auto& group : m_store.orderedGroups()) {
        for (const auto& snippet : group.snippets) {
            if (snippet.abbreviation.empty() || !snippet.isPlainText() || !snippet.fields().empty()) {
                continue;
            }
            // The trigger comes from the resolver with the group's settings, so it can differ from
            // the bare abbreviation; this is the text an example button asks to type.
            std::string trigger = resolver.trigger(snippet, group);
            const std::size_t length = core::unicode::graphemeCount(trigger);
            kept.push_back({preferredRank(snippet.abbreviation), length, {std::move(trigger), snippet.displayLabel()}});
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Candidate& a, const Candidate& b) {
        return a.rank != b.rank ? a.rank < b.rank : a.length < b.length;
    });
    std::vector<Example> out;
    for (std::size_t i = 0; i < kept.size() && i < exampleCount; ++i) {
        out.push_back(std::move(kept[i].example));
    }
    return out;
}

// With no terminator characters set, both the words and the markup name Tab.
std::string TryItModel::fireKey() const
{
    const auto& keys = m_store.settings().terminators;
    return keys.characters().empty() ? std::string("Tab") : keys.word();
}

std::string TryItModel::fireKeyMarkup() const
{
    const auto& keys = m_store.settings().terminators;
    return keys.characters().empty() ? std::string("[[Tab]]") : keys.keysMarkup();
}

bool TryItModel::permissionsSatisfied() const
{
    return !m_hooks.permissionsSatisfied || m_hooks.permissionsSatisfied();
}

// A match is returned as is and the caller asks expansion() for the text. With no match, a near
// miss whose snippet still exists sets a missed note naming the key pressed and the fire keys; any
// other character drops a passing note.
std::optional<matcher::Match> TryItModel::feed(std::string_view character)
{
    auto match = m_matcher.feed(character, false);
    if (match) {
        return match;
    }
    if (const auto miss = m_matcher.nearMiss()) {
        // A snippet deleted since the matcher was built leaves the note alone.
        if (const auto snippet = m_store.snippet(miss->ruleID)) {
            setNote(Note{Note::Kind::missed,
                         miss->typed + " is " + snippet->displayLabel() + ", and [["
                             + core::Terminators::nameOf(miss->key) + "]] does not fire it. Press " + fireKeyMarkup()
                             + "."});
        }
        return std::nullopt;
    }
    dropPassingNote();
    return std::nullopt;
}

// One matcher backspace per removed grapheme.
void TryItModel::backspace(int count)
{
    for (int i = 0; i < count; ++i) {
        m_matcher.backspace();
    }
    dropPassingNote();
}

void TryItModel::resetMatcher()
{
    m_matcher.reset();
    dropPassingNote();
}

void TryItModel::typed(const std::string& text)
{
    setNote(Note{Note::Kind::hint, text + " is in the field. Now press " + fireKeyMarkup() + "."});
}

// Only missed and hint notes pass with further typing; worked and refused notes stay until
// replaced or cleared.
void TryItModel::dropPassingNote()
{
    if (m_note && (m_note->kind == Note::Kind::missed || m_note->kind == Note::Kind::hint)) {
        setNote(std::nullopt);
    }
}

// Refusals are checked in order: snippet gone, script, AI. Only a snippet that passes all three is
// rendered, counted and given a worked note.
std::optional<TryItModel::Expansion> TryItModel::expansion(const matcher::Match& match)
{
    const auto snippet = m_store.snippet(match.ruleID);
    if (!snippet) {
        setNote(Note{Note::Kind::refused, "That snippet is not in your library anymore."});
        return std::nullopt;
    }
    const std::string label = snippet->displayLabel();
    if (snippet->script()) {
        // Scripts never run in this field, whatever the settings say.
        setNote(Note{Note::Kind::refused,
                     label
                         + " runs a shell script. Scripts stay off until you turn them on, and "
                           "they never run in this window."});
        return std::nullopt;
    }
    if (snippet->ai()) {
        setNote(Note{Note::Kind::refused,
                     label
                         + " asks an AI model, which costs a call to your own key. Try it in a "
                           "real field once you have set one up."});
        return std::nullopt;
    }

    // Included snippets by abbreviation or label in any case; a later one
    // of the same name wins.
    auto table = std::make_shared<std::map<std::string, std::string>>();
    // Walks groups() rather than orderedGroups(), and the order of this walk decides which
    // duplicate name wins.
    for (const auto& group : m_store.groups()) {
        for (const auto& each : group.snippets) {
            if (!each.abbreviation.empty()) {
                (*table)[core::unicode::lowercased(each.abbreviation)] = each.content;
            }
            if (!each.label.empty()) {
                (*table)[core::unicode::lowercased(each.label)] = each.content;
            }
        }
    }
    // Only the time, the clipboard hook and the included-snippet lookup are filled in; every other
    // part of the context keeps its empty value.
    auto context = tokens::RenderContext::empty();
    context.now = m_clock.now();
    if (m_hooks.clipboardText) {
        context.clipboard = m_hooks.clipboardText;
    }
    // The asked name is lowercased too, so inclusion ignores case; an unknown name gives nullopt.
    context.snippet = [table](const std::string& name) -> std::optional<std::string> {
        const auto found = table->find(core::unicode::lowercased(name));
        if (found == table->end()) {
            return std::nullopt;
        }
        return found->second;
    };
    const auto rendered = tokens::TokenRenderer::render(snippet->content, context);
    // The match's case transform applies to the rendered text, after every token is filled.
    std::string text = matcher::apply(match.caseTransform, rendered.text());

    // The count rises before the note is chosen, so the first expansion sees 1 and gets the longer
    // note; changed is published even if setNote already did, because the count changed too.
    ++m_expansions;
    if (!permissionsSatisfied()) {
        setNote(Note{Note::Kind::worked, "That worked in Typlark's own field. Other apps need step 2 first."});
    } else if (m_expansions == 1) {
        setNote(Note{Note::Kind::worked,
                     "That was " + label + ", out of your library. It works the same way in any other app."});
    } else {
        setNote(Note{Note::Kind::worked, label + ". Keep going, or move on."});
    }
    changed.publish();
    return Expansion{std::move(text), rendered.caretOffsetFromEnd()};
}

bool TryItModel::canOpenTextEditor() const
{
    return m_hooks.textEditor != nullptr && m_hooks.textEditor->available();
}

// Does nothing without a launcher that reports itself available.
void TryItModel::openTextEditor()
{
    if (!canOpenTextEditor()) {
        return;
    }
    std::string root = m_hooks.scratchRoot;
    if (root.empty()) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        // $XDG_RUNTIME_DIR is used only when it is set, non-empty and an existing directory.
        root = runtime && *runtime && std::filesystem::is_directory(runtime) ? runtime : "/tmp";
    }
    // A private folder (mode 0700) per page, so no other user can plant or
    // read the file.
    std::string pattern = (std::filesystem::path(root) / "Typlark-XXXXXX").string();
    std::filesystem::path file;
    // mkdtemp rewrites the trailing XXXXXX in place, which is why the folder path is read back
    // from pattern. If the folder or file cannot be made, file stays empty and the editor is
    // opened with an empty path.
    if (::mkdtemp(pattern.data())) {
        file = std::filesystem::path(pattern) / "Try Typlark.txt";
        // trunc creates the file empty; the stream closes at the end of this block, before the
        // editor is asked to open it.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (!out) {
            file.clear();
        }
    }
    m_hooks.textEditor->open(file);
    m_recorder.record(core::FlightKind::window, "welcome: opened a text editor to try an expansion");
}

// Publishing only on a real difference keeps the field's settle() after every edit from publishing
// again and again.
void TryItModel::setText(std::string text)
{
    if (text != m_text) {
        m_text = std::move(text);
        changed.publish();
    }
}

void TryItModel::setNote(std::optional<Note> note)
{
    if (note != m_note) {
        m_note = std::move(note);
        changed.publish();
    }
}

// The bumped token is the request: the field notices it in applyRequests(), empties itself and
// sets the model's text.
void TryItModel::clear()
{
    ++m_clearToken;
    m_note.reset();
    changed.publish();
}

// The token always increments, so the same text requested twice is typed twice.
void TryItModel::requestType(const std::string& text)
{
    m_typeRequest = TypeRequest{m_typeRequest.token + 1, text};
    changed.publish();
}

} // namespace typlark::app
