// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/KeyTap.h"

namespace typlark::platform {

// Which grabbed key the keyboard listener answers, when, and how. The server
// freezes the keyboard on a grabbed key and hands it to the listener; the
// key then goes on to its window unchanged or is swallowed. The handler
// decides from RECORD's report of the key, which may come before or after
// the server hands it over. A key nobody decided on within answerDeadline
// goes on untouched: the keyboard is never held on a late or stalled
// handler, and a decision that comes after that finds the key gone (the
// handler is told so: stillHeld). No X here and no clock: the X layer tells
// what it saw, with the time it saw it, and sends the replies returned, in
// order.
class KeyAnswers {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::milliseconds answerDeadline{40};
    // How long a hold that began on a grabbed key waits, answering the keys
    // before it, for the server to hand that key over, so it takes what
    // was typed behind it. A busy server needs several round trips for
    // that; the keyboard is frozen meanwhile, so nothing typed is lost.
    static constexpr std::chrono::milliseconds handOverWait{500};
    // A press of ours asked for longer ago than this no longer claims a key.
    static constexpr std::chrono::milliseconds ourRequestLifetime{2000};
    // How long the keyboard must have gone on, after a mark of ours and the
    // last answer, before our presses that ran unreported are given up.
    static constexpr std::chrono::milliseconds claimSettle{150};
    // A burst of our own can hold this many keys ahead of the thawing
    // keyboard.
    static constexpr std::size_t maxKept = 512;

    // A grabbed key press: its keycode and server time.
    struct Key {
        unsigned keycode = 0;
        std::uint64_t time = 0;
        bool operator==(const Key&) const = default;
    };
    struct Reply {
        Key key;
        bool swallow = false;
        // Nobody decided on it by its deadline: it went on.
        bool timedOut = false;
        bool operator==(const Reply&) const = default;
    };
    using Replies = std::vector<Reply>;

    // The server froze the keyboard on `key` and handed it over at `now`.
    void handed(Key key, TimePoint now);
    // Whether the key the handler is about to decide on can still be
    // swallowed: false once it went on (its deadline passed first).
    bool stillHeld(Key key) const;
    // The handler's decision on a grabbed key, as RECORD reported it.
    void decided(Key key, KeyDecision decision, bool ours);
    // We asked XTEST for a press of a grabbed key.
    void ourPressAsked(unsigned keycode, TimePoint now);
    // A mark of ours came after those presses: the server ran them.
    void ourPressesRan();
    // The key's grab ended before it was handed over (let go of early, or
    // taken with what was queued behind it): once handed, it gets no reply,
    // which would end whatever grab a later key began.
    void answeredEarly(Key key, TimePoint now);
    // The replies due at `now`, in the order the keys were handed. Without
    // `deadlines`, a key nobody decided on waits on.
    Replies due(TimePoint now, bool deadlines);
    // Whatever waits goes on (the listener stops).
    Replies releaseAll();
    // Whether presses of ours that ran unreported are given up now (the
    // keyboard went on for claimSettle after the last answer and
    // `lastMarkAt`); ours here are dropped then.
    bool settleClaims(TimePoint now, TimePoint lastMarkAt);

    bool waits(Key key) const;
    bool waiting() const { return !m_waiting.empty(); }
    std::optional<TimePoint> nextDeadline() const;

private:
    struct Waiting {
        Key key;
        TimePoint deadline;
    };
    struct Decision {
        Key key;
        KeyDecision decision;
        bool ours;
    };
    struct OurPress {
        TimePoint when;
        unsigned keycode;
        bool ran = false;
    };
    bool takeOurPress(unsigned keycode);
    void reply(const Key& key, bool swallow, bool timedOut, TimePoint now, Replies& replies);
    template <typename T> static void keep(std::deque<T>& list, T item);

    std::deque<Waiting> m_waiting;
    std::deque<Decision> m_decisions;
    // Presses of ours of grabbed keys until their grabbed key is answered:
    // RECORD does not report some keys that waited in the server while the
    // keyboard was held for an earlier one.
    std::deque<OurPress> m_ourPresses;
    std::deque<Key> m_early;
    // Keys that went on at their deadline, for the decision that comes late.
    std::deque<Key> m_wentOn;
    TimePoint m_lastAnswerAt{};
};

} // namespace typlark::platform
