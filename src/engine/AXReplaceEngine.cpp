// SPDX-License-Identifier: GPL-3.0-or-later
#include "AXReplaceEngine.h"

#include <algorithm>

#include "core/Unicode.h"

namespace typlark::engine {

using platform::FocusedElement;
using platform::TextRange;

namespace {

// Characters of context compared on each side of the inserted text.
constexpr std::size_t contextUnits = 64;

int utf16Length(std::string_view text)
{
    return static_cast<int>(core::unicode::utf16Length(text));
}

// UTF-16 length of the last `count` characters of `text`.
int utf16LengthOfLast(std::string_view text, int count)
{
    if (count <= 0) {
        return 0;
    }
    const auto characters = core::unicode::graphemes(text);
    const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(count), characters.size());
    int units = 0;
    for (std::size_t i = characters.size() - take; i < characters.size(); ++i) {
        units += utf16Length(characters[i]);
    }
    return units;
}

// Paragraph and line separators read back as what was inserted: rich text
// widgets store "\n" as U+2029.
std::u16string comparable(std::string_view utf8)
{
    std::u16string text = core::unicode::toUtf16(utf8);
    std::replace(text.begin(), text.end(), u'\u2029', u'\n');
    std::replace(text.begin(), text.end(), u'\u2028', u'\n');
    return text;
}

std::u16string slice(const std::u16string& text, std::size_t from, std::size_t count)
{
    if (from >= text.size()) {
        return {};
    }
    return text.substr(from, count);
}

} // namespace

struct AXReplaceEngine::Run {
    std::shared_ptr<FocusedElement> element;
    ExpansionRequest request;
    OutcomeHandler done;
    int locateTries = 0;
    // What the user typed ahead, taken out with the abbreviation and put
    // back after the inserted text.
    std::string typedAhead;
    std::uint64_t started = 0;
    Expectation expected;
    int location = 0;
    int expectedCaret = 0;
    int caretBackUnits = 0;
    int checksDone = 0;
};

AXReplaceEngine::AXReplaceEngine(platform::FocusedElementSource& focus, core::Scheduler& scheduler,
                                 const core::Clock& clock, TypingAhead* typingAhead)
    : m_focus(focus)
    , m_scheduler(scheduler)
    , m_clock(clock)
    , m_typingAhead(typingAhead)
{
}

std::optional<std::string> AXReplaceEngine::typedBefore(const std::string& value, int caret, const std::string& typed,
                                                        const std::string& ahead)
{
    const std::u16string text = comparable(value);
    const auto end = static_cast<std::size_t>(std::max(caret, 0));
    if (end > text.size()) {
        return std::nullopt;
    }
    const auto characters = core::unicode::graphemes(ahead);
    // The longest part first: keys still on their way arrive after it.
    for (std::size_t count = characters.size() + 1; count-- > 0;) {
        std::string part;
        for (std::size_t i = 0; i < count; ++i) {
            part += characters[i];
        }
        const std::u16string wanted = comparable(typed + part);
        if (wanted.size() <= end && text.compare(end - wanted.size(), wanted.size(), wanted) == 0) {
            return part;
        }
    }
    return std::nullopt;
}

AXReplaceEngine::Check AXReplaceEngine::check(const std::optional<std::string>& value, const Expectation& expected)
{
    if (!value) {
        return Check::unreadable;
    }
    const std::u16string now = comparable(*value);
    const std::u16string inserted = comparable(expected.inserted);
    const std::u16string typed = comparable(expected.typedText);
    const auto start = static_cast<std::size_t>(expected.start);
    const bool insertedInPlace = start + inserted.size() <= now.size()
        && now.compare(start, inserted.size(), inserted) == 0;

    if (expected.before) {
        const std::u16string before = comparable(*expected.before);
        // The text just before the typed text and just after it must still
        // frame the inserted text. (Checked first: a snippet equal to its
        // abbreviation leaves the value as it was, and is right.)
        const std::size_t leading = std::min(start, contextUnits);
        const std::size_t afterTyped = start + typed.size();
        const std::u16string trailing = slice(before, afterTyped, contextUnits);
        const bool framed = slice(now, start - leading, leading) == slice(before, start - leading, leading)
            && slice(now, start + inserted.size(), trailing.size()) == trailing;
        if (insertedInPlace && framed) {
            return Check::verified;
        }
        return now == before ? Check::unchanged : Check::wrong;
    }
    // Nothing to compare with: the inserted text must stand in place, and a
    // pure removal must have taken the typed text away.
    if (inserted.empty()) {
        return slice(now, start, typed.size()) == typed ? Check::unchanged : Check::verified;
    }
    if (insertedInPlace) {
        return Check::verified;
    }
    return slice(now, start, typed.size()) == typed ? Check::unchanged : Check::wrong;
}

void AXReplaceEngine::expand(const ExpansionRequest& request, OutcomeHandler done)
{
    auto run = std::make_shared<Run>();
    run->started = EngineClock::now(m_clock);
    run->request = request;
    run->done = std::move(done);

    run->element = request.focused ? request.focused : std::shared_ptr<FocusedElement>(m_focus.current());
    // The run holds the element on its own.
    run->request.focused.reset();
    if (!run->element) {
        return finish(run, ExpansionOutcome::unsupported("no focused element"));
    }
    // Its text may not be read, so an edit could never be proved.
    if (run->element->isSecure()) {
        return finish(run, ExpansionOutcome::unsupported(run->element->role() + " is a secure text field"));
    }
    locate(std::move(run));
}

void AXReplaceEngine::locate(std::shared_ptr<Run> run)
{
    FocusedElement& element = *run->element;
    const auto& request = run->request;
    const std::string role = element.role();
    // The caret and the text at one moment; the keys typed ahead after
    // them, so every key the text holds is among them.
    const auto state = element.textState();
    const auto& range = state.selection;
    if (!range) {
        return finish(run, ExpansionOutcome::unsupported(role + " does not expose kAXSelectedTextRange"));
    }
    // Typing leaves no text selected: a selection now was made since (a
    // window that selects its text when it takes the focus back), and
    // replacing, or a key engine's BackSpace after us, would take the
    // user's text with it.
    if (range->length > 0) {
        return finish(run, ExpansionOutcome::failed(role + " holds a selection; nothing replaced"));
    }
    const int location = range->location;
    if (location < utf16Length(request.typedText)) {
        return finish(run,
                      ExpansionOutcome::unsupported("caret at " + std::to_string(location) + ", cannot select "
                                                    + std::to_string(utf16Length(request.typedText)) + " units back"));
    }
    const auto ahead = m_typingAhead ? m_typingAhead->since(0) : std::optional<std::string>(std::string());
    if (!ahead) {
        return finish(run, ExpansionOutcome::failed(TypingAhead::refused));
    }
    const auto& value = state.value;
    std::string typedAhead;
    if (value) {
        const auto found = typedBefore(*value, location, request.typedText, *ahead);
        if (!found) {
            // Keys the listener saw may not have reached the element yet;
            // past that, something else changed the text: replace nothing.
            if (run->locateTries < static_cast<int>(std::size(locateWaitsMs))) {
                const auto wait = std::chrono::milliseconds(locateWaitsMs[run->locateTries++]);
                m_scheduler.schedule(wait, [this, run]() mutable { locate(std::move(run)); });
                return;
            }
            return finish(run,
                          ExpansionOutcome::failed("the text before the caret in " + role
                                                   + " is no longer the abbreviation; nothing replaced"));
        }
        typedAhead = *found;
    }
    const std::string typed = request.typedText + typedAhead;
    const std::string inserted = request.inserted() + typedAhead;
    const int units = utf16Length(typed);
    run->expected = Expectation{value, typed, inserted, location - units};
    run->location = location;
    run->typedAhead = typedAhead;

    switch (element.replace(TextRange{location - units, units}, inserted)) {
    case FocusedElement::ReplaceStatus::replaced:
        break;
    case FocusedElement::ReplaceStatus::rangeRefused:
        return finish(run, ExpansionOutcome::unsupported(role + " refused kAXSelectedTextRange"));
    case FocusedElement::ReplaceStatus::textRefused:
        element.setCaret(location);
        return finish(run, ExpansionOutcome::unsupported(role + " refused kAXSelectedText"));
    }
    run->expectedCaret = location - units + utf16Length(inserted);
    // The caret stays after what the user typed ahead: their next keys
    // follow it.
    run->caretBackUnits = typedAhead.empty() ? utf16LengthOfLast(inserted, request.caretBack()) : 0;
    verify(std::move(run));
}

void AXReplaceEngine::verify(std::shared_ptr<Run> run)
{
    FocusedElement& element = *run->element;
    const Check result = check(element.value(), run->expected);
    ++run->checksDone;

    if (result == Check::verified) {
        if (run->caretBackUnits > 0) {
            element.setCaret(run->expectedCaret - run->caretBackUnits);
        }
        return finish(run, ExpansionOutcome::inserted(EngineClock::millis(m_clock, run->started), run->typedAhead));
    }
    if (run->checksDone <= static_cast<int>(std::size(verifyWaitsMs))) {
        const auto wait = std::chrono::milliseconds(verifyWaitsMs[run->checksDone - 1]);
        m_scheduler.schedule(wait, [this, run]() mutable { verify(std::move(run)); });
        return;
    }
    const std::string role = element.role();
    switch (result) {
    case Check::unchanged:
        // Nothing happened: put the caret back and let the next engine try.
        element.setCaret(run->location);
        return finish(run, ExpansionOutcome::unsupported(role + " accepted the set but its value did not change"));
    case Check::wrong:
        // Another engine would edit on top of an unknown result.
        return finish(run, ExpansionOutcome::failed(role + " changed its value, but not into the expected text"));
    case Check::unreadable:
        return finish(run, ExpansionOutcome::failed(role + " accepted the set but its value cannot be read back"));
    case Check::verified:
        break;
    }
}

void AXReplaceEngine::finish(const std::shared_ptr<Run>& run, ExpansionOutcome outcome)
{
    OutcomeHandler done = std::move(run->done);
    run->element.reset();
    if (done) {
        done(std::move(outcome));
    }
}

void AXReplaceEngine::undo(const UndoRecord& record, OutcomeHandler done)
{
    const std::uint64_t started = EngineClock::now(m_clock);
    auto element = m_focus.current();
    const auto range = element ? element->selectedRange() : std::nullopt;
    if (!element || !range) {
        return done(ExpansionOutcome::unsupported("no focused element with a selection"));
    }
    const std::string role = element->role();
    if (element->isSecure()) {
        return done(ExpansionOutcome::unsupported(role + " is a secure text field"));
    }
    const int total = utf16Length(record.inserted);
    const int beforeCaret = total - utf16LengthOfLast(record.inserted, record.caretBack);
    if (range->location < beforeCaret) {
        return done(ExpansionOutcome::unsupported("caret moved"));
    }
    if (element->replace(TextRange{range->location - beforeCaret, total}, record.typedText)
        != FocusedElement::ReplaceStatus::replaced) {
        return done(ExpansionOutcome::unsupported(role + " refused the undo"));
    }
    done(ExpansionOutcome::inserted(EngineClock::millis(m_clock, started)));
}

} // namespace typlark::engine
