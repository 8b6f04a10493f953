// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "matcher/Match.h"
#include "matcher/Matcher.h"
#include "platform/KeyTap.h"

namespace typlark::app {

// What the keyboard listener's thread does with each key-down: closes and
// checks the undo window, resets the matcher on chords and caret moves,
// feeds typed characters to the matcher and to phrase capture, and decides
// whether the key reaches the focused window. The listener itself is a
// platform::KeyTap; this class holds no X state, so it runs in tests on a
// table of key events.
//
// Every operation may be called from any thread; one lock guards the state.
// The callbacks run on the caller's thread (the listener's), never under the
// lock, and are set once before the listener starts.
class KeystrokeTap {
public:
    using Mode = platform::KeyTap::Mode;
    using Uptime = std::function<std::uint64_t()>;

    static constexpr std::size_t phraseLimit = 400;
    static constexpr int defaultPhraseMinimum = 20;
    // Longest undo window the clock can hold safely (a day).
    static constexpr double maxUndoSeconds = 86400;

    // Without a listener the tap is only fed by hand (tests, benchmarks).
    explicit KeystrokeTap(platform::KeyTap* listener = nullptr, Uptime uptime = {});
    KeystrokeTap(const KeystrokeTap&) = delete;
    KeystrokeTap& operator=(const KeystrokeTap&) = delete;

    // `focus`: the window with keyboard focus as the match was made (0:
    // unknown).
    std::function<void(matcher::Match, std::uint64_t nanos, std::uint64_t focus)> onMatch;
    std::function<void(matcher::NearMiss)> onNearMiss;
    std::function<void(std::string)> onPhrase;
    // The first character of a phrase that is not white space: the moment
    // to learn which application it is typed in.
    std::function<void()> onPhraseStarted;
    std::function<void()> onUndo;
    std::function<void(std::string)> onStatus;
    std::function<void(bool running, Mode mode)> onStarted;

    // Starts the listener unless it runs; stops it.
    void start();
    void stop();
    bool isRunning() const;
    Mode mode() const;

    // The listener's answer for one key-down.
    platform::KeyDecision handle(const platform::KeyEvent& event);

    // Installs a matcher; it takes over what the one before it had typed.
    void setMatcher(std::unique_ptr<matcher::Matcher> matcher);
    // The characters whose keys the listener holds back for an answer.
    void setHeldCharacters(const std::vector<std::string>& characters);
    void setSelfIsFrontmost(bool frontmost);
    // What tells a window of ours from the X focus (QtWindowIds): the
    // toolkit's focus flag can lag behind a switch to another program, and
    // a key let through there would reach it.
    void setOwnWindows(std::function<bool(std::uint64_t window)> owns);
    void setCapturing(bool capturing, int minimum);
    // Forgets the phrase being collected (the user moved to another
    // application: a phrase never spans two). The switch is seen a moment
    // after it happened, so what is typed up to the phrase's end may belong
    // to either application: that is not captured either.
    void dropPhrase();
    // Opens the undo window for that many seconds (negative, not a number:
    // none; more than a day: a day).
    void armUndo(double seconds);
    void disarmUndo();
    // Composing in an input method: keys are not fed. A change resets the
    // matcher.
    void setIMEActive(bool active);
    // A secure field has focus or the screen is locked: phrase capture sees
    // nothing and forgets what it had.
    void setSecureFocus(bool secure);

    // What the user typed after the key that fired the last match, while
    // its expansion is on its way (engine::TypingAhead): once the listener
    // has seen `mark` (0: as far as it has seen), the text typed; none when
    // a key that does more than type was pressed, or the listener did not
    // catch up within `aheadWait`. Empty when no match is in progress.
    std::optional<std::string> typedAhead(std::uint32_t mark);
    // The expansion of the last match is over (or waits on a window of
    // ours): what is typed now is not ahead of it.
    void closeTypingAhead();
    static constexpr std::chrono::milliseconds aheadWait{250};
    // The user's keyboards are held from every match (the listener holds
    // them before the key that fired goes on) until releaseKeyboard, so
    // what they type waits for the insertion (platform::KeyTap).
    void holdKeyboard();
    // The insertion is over once the listener has seen `afterMark` (the
    // injector's last mark): what was typed meanwhile goes on.
    void releaseKeyboard(std::uint32_t afterMark);

    // For tests.
    bool undoArmed(std::uint64_t nanos) const;
    std::string phrase() const;

    // Seconds to nanoseconds, clamped as armUndo does; 0 for none.
    static std::uint64_t undoNanos(double seconds);

private:
    // Whether one of our windows has the focus, for `event` (under m_lock).
    bool selfFrontmost(const platform::KeyEvent& event) const;
    std::optional<std::string> capture(std::string_view character, bool& started);

    platform::KeyTap* m_listener;
    Uptime m_uptime;
    mutable std::mutex m_lock;
    std::unique_ptr<matcher::Matcher> m_matcher;
    std::uint64_t m_undoDeadline = 0;
    bool m_imeActive = false;
    bool m_capturing = false;
    bool m_secureFocus = false;
    std::string m_phrase;
    std::size_t m_phraseLength = 0; // characters
    bool m_skipToPhraseEnd = false;
    int m_phraseMinimum = defaultPhraseMinimum;
    bool m_selfIsFrontmost = false;
    std::function<bool(std::uint64_t)> m_ownsWindow;
    // Keys since the last match (see typedAhead).
    bool m_aheadOpen = false;
    bool m_aheadRefused = false;
    std::string m_ahead;
};

} // namespace typlark::app
