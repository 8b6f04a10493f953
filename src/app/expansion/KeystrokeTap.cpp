// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/expansion/KeystrokeTap.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "matcher/GraphemeSplitter.h"

namespace typlark::app {

namespace {

using platform::KeyDecision;
using platform::Modifier;
namespace keysym = platform::keysym;

// Control or Super down makes a key a shortcut rather than typing: handle resets the matcher for
// it, never feeds it, and it refuses typing-ahead.
constexpr platform::Modifiers chordModifiers = platform::bits(Modifier::control) | platform::bits(Modifier::super);
// The undo key must have Control as the only one of these four modifiers down; e.g. Control+Shift
// with the letter keeps the Shift bit after masking, so it differs from Control alone and is not
// undo.
constexpr platform::Modifiers undoModifiers = platform::bits(Modifier::shift) | platform::bits(Modifier::control)
    | platform::bits(Modifier::alt) | platform::bits(Modifier::super);

bool isUndoKey(const platform::KeyEvent& event)
{
    return (event.keysym == keysym::z || event.keysym == 0x5a)
        && (event.modifiers & undoModifiers) == platform::bits(Modifier::control);
}

// Keys that move the caret or throw away what was typed.
bool isClearingKey(platform::KeySym key)
{
    // Each of these keys drops the matcher's typed text and the phrase being collected, and ends
    // any skip to a phrase's end; none of them is fed.
    switch (key) {
    case keysym::escape:
    case keysym::left:
    case keysym::right:
    case keysym::up:
    case keysym::down:
    case keysym::home:
    case keysym::end:
    case keysym::pageUp:
    case keysym::pageDown:
    case keysym::deleteKey:
    case 0xff95: // the keypad's Home, arrows, Prior, Next, End
    case 0xff96:
    case 0xff97:
    case 0xff98:
    case 0xff99:
    case 0xff9a:
    case 0xff9b:
    case 0xff9c:
    case 0xff9f: // KP_Delete
        return true;
    default:
        return false;
    }
}

// Modifier keys are not typing: on their own they neither close the undo
// window nor reset the matcher (Shift comes before every capital).
bool isModifierKey(platform::KeySym key)
{
    return (key >= 0xffe1 && key <= 0xffee) || // Shift_L … Hyper_R
        (key >= 0xfe01 && key <= 0xfe13) || // ISO_Lock … ISO_Level5_Lock
        key == 0xff7e || key == 0xff7f; // Mode_switch, Num_Lock
}

// The whole grapheme string is compared, so a "\r\n" that arrives as one character ends a phrase
// as well.
bool endsPhrase(std::string_view character)
{
    return character == "\r" || character == "\n" || character == "\r\n" || character == "\t" || character == "."
        || character == "!" || character == "?";
}

// The default Uptime when none is given; being monotonic, deadlines set by armUndo do not move
// with wall-clock changes.
std::uint64_t steadyNanos()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Strips ASCII white space from both ends only; an all-space view becomes empty, which is how
// capture and dropPhrase tell an unstarted phrase.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Characters of UTF-8 text, counted as code points outside the ASCII range
// (close enough for a length threshold; phrases are split on characters).
std::size_t characterCount(std::string_view text)
{
    std::size_t count = 0;
    for (const char c : text) {
        // A byte counts unless it is a UTF-8 continuation byte (10xxxxxx); e.g. "café" is five
        // bytes, with "é" as 0xC3 0xA9, and 0xA9 is skipped, so the count is 4.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

void splitCharacters(const std::string& text, std::vector<std::string_view>& out)
{
    out.clear();
    // A one-byte text cannot hold more than one character, so the common single-key case skips the
    // splitter.
    if (text.size() == 1) {
        out.emplace_back(text);
        return;
    }
    // thread_local gives each calling thread its own splitter, reused from key to key; the views
    // in out point into text and live only as long as it.
    thread_local matcher::detail::GraphemeSplitter splitter;
    splitter.split(text, out);
}

} // namespace

// The matcher starts as NoMatcher and setMatcher replaces null the same way, so handle can always
// call m_matcher without a check.
KeystrokeTap::KeystrokeTap(platform::KeyTap* listener, Uptime uptime)
    : m_listener(listener)
    , m_uptime(uptime ? std::move(uptime) : Uptime(steadyNanos))
    , m_matcher(std::make_unique<matcher::NoMatcher>())
{
    if (m_listener) {
        // These lambdas capture this, so the listener must stop calling them before the tap goes;
        // onStatus and onStarted are checked on every call and may stay unset.
        m_listener->setHandler([this](const platform::KeyEvent& event) { return handle(event); });
        m_listener->setOnStatus([this](const std::string& line) {
            if (onStatus) {
                onStatus(line);
            }
        });
        m_listener->setOnStarted([this](bool running, Mode mode) {
            if (onStarted) {
                onStarted(running, mode);
            }
        });
    }
}

void KeystrokeTap::start()
{
    if (m_listener) {
        m_listener->start();
    }
}

void KeystrokeTap::stop()
{
    if (m_listener) {
        m_listener->stop();
    }
}

bool KeystrokeTap::isRunning() const
{
    return m_listener && m_listener->isRunning();
}

KeystrokeTap::Mode KeystrokeTap::mode() const
{
    return m_listener ? m_listener->mode() : Mode::listen;
}

platform::KeyDecision KeystrokeTap::handle(const platform::KeyEvent& event)
{
    // Our own keys go through untouched: the undo window stays open and
    // nothing is fed.
    if (event.isOurs || isModifierKey(event.keysym)) {
        return KeyDecision::pass;
    }
    {
        std::lock_guard lock(m_lock);
        // While an expansion is pending, each later key either joins m_ahead or refuses the whole
        // run; a refusal sticks until the next match or closeTypingAhead. This runs before the
        // undo test, so an undo key in that time refuses too.
        if (m_aheadOpen) {
            // Only plain text can be taken out and typed again after the
            // snippet; Return, Tab, BackSpace, arrows and chords act.
            const bool plain = !event.text.empty() && event.text != "\t" && event.text != "\r" && event.text != "\n"
                && (event.modifiers & chordModifiers) == 0 && !m_imeActive;
            if (plain) {
                m_ahead += event.text;
            } else {
                m_aheadRefused = true;
            }
        }
    }

    // The undo key closes the window whether or not it is in time, and the matcher starts afresh.
    if (isUndoKey(event)) {
        std::uint64_t deadline = 0;
        {
            std::lock_guard lock(m_lock);
            deadline = m_undoDeadline;
            m_undoDeadline = 0;
            m_matcher->reset();
        }
        if (m_listener) {
            m_listener->setUndoHeld(false);
        }
        // A zero deadline means no window; otherwise only a key strictly before it undoes. E.g.
        // armed at uptime 1,000,000,000 for 2 s, the deadline is 3,000,000,000: a key at
        // 2,999,999,999 undoes, one at exactly 3,000,000,000 just passes. A key the listener did
        // not hold has already gone on, so only a held one is swallowed.
        if (deadline != 0 && event.nanos < deadline) {
            if (onUndo) {
                onUndo();
            }
            return event.held ? KeyDecision::swallow : KeyDecision::pass;
        }
        return KeyDecision::pass;
    }

    bool wasArmed = false;
    bool composing = false;
    {
        std::lock_guard lock(m_lock);
        // Every other key closes an open undo window; the listener hears of it only when one was
        // armed, and outside the lock.
        wasArmed = m_undoDeadline != 0;
        m_undoDeadline = 0;
        composing = m_imeActive;
        if ((event.modifiers & chordModifiers) != 0) {
            m_matcher->reset();
        }
    }
    if (wasArmed && m_listener) {
        m_listener->setUndoHeld(false);
    }
    // Chords and keys typed while an input method composes pass unfed; a chord already reset the
    // matcher above.
    if ((event.modifiers & chordModifiers) != 0 || composing) {
        return KeyDecision::pass;
    }

    if (event.keysym == platform::keysym::backSpace) {
        std::lock_guard lock(m_lock);
        // The phrase loses its last code point by walking back over continuation bytes: for "café"
        // (5 bytes) end starts at 4 (0xA9), steps to 3 (0xC3), and resize(3) leaves "caf". On an
        // empty phrase the count stays 0.
        m_matcher->backspace();
        if (!m_phrase.empty()) {
            // Drop the last code point.
            std::size_t end = m_phrase.size() - 1;
            while (end > 0 && (static_cast<unsigned char>(m_phrase[end]) & 0xC0) == 0x80) {
                --end;
            }
            m_phrase.resize(end);
            --m_phraseLength;
        }
        return KeyDecision::pass;
    }
    if (isClearingKey(event.keysym)) {
        std::lock_guard lock(m_lock);
        m_matcher->reset();
        m_phrase.clear();
        m_phraseLength = 0;
        m_skipToPhraseEnd = false;
        return KeyDecision::pass;
    }
    // A key without text that is not listed above breaks the typed sequence, so an abbreviation
    // must be typed without it; the phrase being collected is kept.
    if (event.text.empty()) {
        std::lock_guard lock(m_lock);
        m_matcher->reset();
        return KeyDecision::pass;
    }

    thread_local std::vector<std::string_view> characters;
    splitCharacters(event.text, characters);
    std::optional<matcher::Match> match;
    std::optional<matcher::NearMiss> nearMiss;
    std::optional<std::string> phrase;
    bool phraseStarted = false;
    // A key the listener did not hold has already reached the window and cannot be swallowed.
    const bool noSwallow = !event.held;
    {
        std::lock_guard lock(m_lock);
        // Every character of the key is fed; only the last match and last near miss it produced
        // are kept, and phrase capture is skipped while a secure field has focus.
        for (const auto character : characters) {
            if (auto found = m_matcher->feed(character, event.isRepeat)) {
                match = std::move(found);
            }
            if (auto miss = m_matcher->nearMiss()) {
                nearMiss = std::move(miss);
            }
            if (m_capturing && !m_secureFocus) {
                if (auto completed = capture(character, phraseStarted)) {
                    phrase = std::move(completed);
                }
            }
        }
        // Asked only of a match: reading the focus is a round trip.
        if (match && match->swallowsKey && (noSwallow || selfFrontmost(event))) {
            // Such a match lets the key through and deletes one character more, so the key's own
            // character goes along with the abbreviation; e.g. 3 characters to delete become 4.
            match->swallowsKey = false;
            match->charactersToDelete += 1;
        }
        // A new match restarts typing-ahead collection from empty and clears any earlier refusal.
        if (match) {
            m_aheadOpen = true;
            m_aheadRefused = false;
            m_ahead.clear();
        }
    }
    // An expansion follows: what the user types from here on waits for it
    // (the controller lets go once it is over).
    if (match && m_listener) {
        m_listener->holdKeyboard();
    }
    // Callbacks run with the lock released, in this order: phrase started, phrase, then match or
    // near miss; a near miss is reported only when the key made no match.
    if (phraseStarted && onPhraseStarted) {
        onPhraseStarted();
    }
    if (phrase && onPhrase) {
        onPhrase(std::move(*phrase));
    }
    if (match) {
        const bool swallow = match->swallowsKey;
        if (onMatch) {
            // The focus is read here, outside the lock, and 0 is passed when there is no listener.
            const auto focus = m_listener ? m_listener->focusedWindow() : 0;
            onMatch(std::move(*match), event.nanos, focus);
        }
        return swallow ? KeyDecision::swallow : KeyDecision::pass;
    }
    if (nearMiss && onNearMiss) {
        onNearMiss(std::move(*nearMiss));
    }
    return KeyDecision::pass;
}

std::optional<std::string> KeystrokeTap::typedAhead(std::uint32_t mark)
{
    {
        std::lock_guard lock(m_lock);
        // With no match pending the answer is empty text rather than none, so there is nothing to
        // retype.
        if (!m_aheadOpen) {
            return std::string();
        }
    }
    // Keys the server handled before the mark may still be on their way to
    // the listener's thread.
    if (mark != 0 && m_listener && m_listener->isRunning() && !m_listener->waitForMark(mark, aheadWait)) {
        return std::nullopt;
    }
    std::lock_guard lock(m_lock);
    if (m_aheadRefused) {
        return std::nullopt;
    }
    return m_ahead;
}

void KeystrokeTap::holdKeyboard()
{
    if (m_listener) {
        m_listener->holdKeyboard();
    }
}

void KeystrokeTap::releaseKeyboard(std::uint32_t afterMark)
{
    if (m_listener) {
        m_listener->releaseKeyboard(afterMark);
    }
}

void KeystrokeTap::closeTypingAhead()
{
    std::lock_guard lock(m_lock);
    m_aheadOpen = false;
    m_aheadRefused = false;
    m_ahead.clear();
}

std::optional<std::string> KeystrokeTap::capture(std::string_view character, bool& started)
{
    // After dropPhrase, characters are thrown away up to and including the next phrase end;
    // collection resumes with the character after it.
    if (m_skipToPhraseEnd) {
        if (endsPhrase(character)) {
            m_skipToPhraseEnd = false;
        }
        return std::nullopt;
    }
    if (endsPhrase(character)) {
        // The ending character is not part of the phrase, and a negative minimum counts as 0. E.g.
        // with minimum 20, "Thanks for the update" (21 characters) is reported at ".", while "See
        // you soon" (12) is dropped.
        const auto text = std::string(trimmed(m_phrase));
        m_phrase.clear();
        m_phraseLength = 0;
        if (characterCount(text) >= static_cast<std::size_t>(std::max(m_phraseMinimum, 0))) {
            return text;
        }
        return std::nullopt;
    }
    // started is set once per phrase: at the first non-space character while the collected text is
    // empty or only space.
    if (trimmed(m_phrase).empty() && !trimmed(character).empty()) {
        started = true;
    }
    m_phrase += character;
    ++m_phraseLength;
    // At 401 characters the text collected so far is thrown away and the rest of a long passage
    // counts as a new phrase, so no reported phrase is longer than phraseLimit.
    if (m_phraseLength > phraseLimit) {
        m_phrase.clear();
        m_phraseLength = 0;
    }
    return std::nullopt;
}

void KeystrokeTap::setMatcher(std::unique_ptr<matcher::Matcher> matcher)
{
    if (!matcher) {
        matcher = std::make_unique<matcher::NoMatcher>();
    }
    std::unique_ptr<matcher::Matcher> old;
    {
        std::lock_guard lock(m_lock);
        // What the user typed so far carries over, so an abbreviation typed
        // across the swap still fires.
        if (m_matcher) {
            matcher->takeOver(m_matcher->typed());
        }
        // The old matcher moves into old and is destroyed as the function returns, after the lock
        // is released.
        old = std::exchange(m_matcher, std::move(matcher));
    }
}

void KeystrokeTap::setHeldCharacters(const std::vector<std::string>& characters)
{
    if (m_listener) {
        m_listener->setHeldCharacters(characters);
    }
}

void KeystrokeTap::setSelfIsFrontmost(bool frontmost)
{
    std::lock_guard lock(m_lock);
    m_selfIsFrontmost = frontmost;
}

void KeystrokeTap::setOwnWindows(std::function<bool(std::uint64_t window)> owns)
{
    std::lock_guard lock(m_lock);
    m_ownsWindow = std::move(owns);
}

bool KeystrokeTap::selfFrontmost(const platform::KeyEvent& event) const
{
    // Called under m_lock. A key that was not held, or no way to check windows, trusts the flag as
    // it stands; otherwise the X focus must be ours, and an unknown focus (0) counts as ours.
    if (!m_selfIsFrontmost) {
        return false;
    }
    // Asked only for a key that may end an abbreviation.
    if (!event.held || !m_ownsWindow || !m_listener) {
        return true;
    }
    const auto focus = m_listener->focusedWindow();
    return focus == 0 || m_ownsWindow(focus);
}

void KeystrokeTap::setCapturing(bool capturing, int minimum)
{
    std::lock_guard lock(m_lock);
    // The minimum is stored as given, and capture treats a negative one as 0; turning capture off
    // also forgets the phrase and any pending skip.
    m_capturing = capturing;
    m_phraseMinimum = minimum;
    if (!capturing) {
        m_phrase.clear();
        m_phraseLength = 0;
        m_skipToPhraseEnd = false;
    }
}

void KeystrokeTap::dropPhrase()
{
    std::lock_guard lock(m_lock);
    // A skip is armed only when something besides space was collected; an all-space phrase is just
    // cleared.
    if (!trimmed(m_phrase).empty()) {
        m_skipToPhraseEnd = true;
    }
    m_phrase.clear();
    m_phraseLength = 0;
}

std::uint64_t KeystrokeTap::undoNanos(double seconds)
{
    // NaN and non-positive values give 0, meaning no window. E.g. 2.5 gives 2,500,000,000, and 1e6
    // is clamped to 86400, giving 86,400,000,000,000.
    if (std::isnan(seconds) || seconds <= 0) {
        return 0;
    }
    seconds = std::min(seconds, maxUndoSeconds);
    return static_cast<std::uint64_t>(seconds * 1e9);
}

void KeystrokeTap::armUndo(double seconds)
{
    const auto span = undoNanos(seconds);
    {
        std::lock_guard lock(m_lock);
        // The deadline is absolute on m_uptime's clock, and handle compares event.nanos against
        // it; the listener holds undo keys only while a window is open.
        m_undoDeadline = span == 0 ? 0 : m_uptime() + span;
    }
    if (m_listener) {
        m_listener->setUndoHeld(span != 0);
    }
}

void KeystrokeTap::disarmUndo()
{
    {
        std::lock_guard lock(m_lock);
        m_undoDeadline = 0;
    }
    if (m_listener) {
        m_listener->setUndoHeld(false);
    }
}

void KeystrokeTap::setIMEActive(bool active)
{
    std::lock_guard lock(m_lock);
    // The matcher is reset only on a change, so repeated reports of the same state keep what was
    // typed.
    if (active != m_imeActive) {
        m_matcher->reset();
    }
    m_imeActive = active;
}

void KeystrokeTap::setSecureFocus(bool secure)
{
    std::lock_guard lock(m_lock);
    m_secureFocus = secure;
    // While secure, handle skips capture, so the phrase stays empty until this turns off.
    if (secure) {
        m_phrase.clear();
        m_phraseLength = 0;
    }
}

bool KeystrokeTap::undoArmed(std::uint64_t nanos) const
{
    std::lock_guard lock(m_lock);
    // Uses the same strict comparison as handle: a time equal to the deadline is outside the
    // window.
    return m_undoDeadline != 0 && nanos < m_undoDeadline;
}

std::string KeystrokeTap::phrase() const
{
    std::lock_guard lock(m_lock);
    return m_phrase;
}

} // namespace typlark::app
