// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <bitset>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace typlark::platform {

// What the keyboard listener decides while it holds the user's keyboards
// for an insertion: which keys wait, when they are typed again and in what
// order, which modifiers go up and down again, and what happens at each
// deadline. No X here and no clock: the X layer feeds what it saw, with the
// time it saw it, and performs the actions returned, in order.
//
// A hold lasts while the insertion's keys keep reaching the server (at most
// `holdLimit` without one, `holdCeiling` in all). Past that, holding cannot
// be exact: what was typed is given back in order and the keyboards go.
// Giving back is paced: one press, then a mark, and the next press only
// once the mark has come back (the listener has seen the press) or
// `markWait` has passed, so a key given back that ends an abbreviation
// holds the rest again (begin) before it goes on. A server too slow for
// that (the user typing faster than marks come back) would keep the
// keyboards held while the user types: after `holdLimit` of giving back,
// the rest goes at once, in order, and the keyboards go. A key passed on
// unpaced beats a key held on and on.
//
// Once everything typed is given back, the keyboards go when the user
// pauses (`quietWait` without a key), and without a gap (letGo): a key on
// its way to the grab as they go is read before any typed after it, which
// wait in the server meanwhile; if one came, those are taken too and the
// hold gives them back in order before it tries again.
class KeyHold {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::milliseconds holdLimit{5000};
    static constexpr std::chrono::milliseconds holdCeiling{15000};
    // How long the server gets to play what it queued behind a held key
    // that went on before the keys it holds down are let go of.
    static constexpr std::chrono::milliseconds settleWait{40};
    static constexpr std::chrono::milliseconds markWait{100};
    static constexpr std::chrono::milliseconds quietWait{60};

    struct Key {
        unsigned keycode = 0;
        bool press = true;
        bool operator==(const Key&) const = default;
    };
    // A key down in the server as the hold begins.
    struct DownKey {
        unsigned keycode = 0;
        bool modifier = false; // holds a modifier while down (Shift, Ctrl…)
    };

    struct Action {
        enum class Kind {
            // Let go in the server of the keys it holds down (they would
            // change or swallow the insertion's keys), then report them
            // (letGoOf).
            letGoOfDownKeys,
            // The expansion keys go ungrabbed while held, and are grabbed
            // again before a key is given back.
            liftGrabs,
            restoreGrabs,
            // Post `key` through XTEST as the user's own typing.
            post,
            // Another program's key, queued behind the held key: posted on
            // as it came.
            passOn,
            // A mark after a press given back (`mark`).
            sendMark,
            // Ask the server for what it holds for the listener: a mark or
            // a key is awaited.
            askServer,
            // Which of `keycodes` the user's keyboards hold down now; then
            // read every key they typed before that answer, and report
            // (userHolds).
            readUserHolds,
            // A round trip, then read what the keyboards typed before it,
            // and step again: the hold may still have keys unread.
            readTyped,
            // Let the keyboards go without a gap: hold in the server what is
            // typed from here, let go of the user's keyboards, read every key
            // they typed before, and report (letGoRead).
            letGo,
            // Let the keyboards go: the hold is over.
            end,
            status,
        };
        Kind kind = Kind::post;
        Key key{};
        std::uint32_t mark = 0;
        std::vector<unsigned> keycodes;
        std::string text;
        bool operator==(const Action&) const = default;
    };
    using Actions = std::vector<Action>;

    // Whether the keyboards are held (also while what was typed is given
    // back), and whether the insertion still runs.
    bool active() const { return m_phase != Phase::idle; }
    bool holding() const { return m_phase == Phase::holding; }
    bool givingBack() const { return m_phase == Phase::givingBack; }
    // Keys waiting to be given back.
    const std::deque<Key>& typed() const { return m_typed; }
    // Whether a key is down on the XTEST keyboard because we gave it back.
    bool postedDown(unsigned keycode) const { return keycode < 256 && m_posted.test(keycode); }
    // The keys the server repeats while they stay down (the keymap's
    // per-key repeat): given back, such a key goes up at once.
    void keysRepeat(const std::bitset<256>& keys) { m_repeats = keys; }
    // The next moment step() has something to do (nullopt: none).
    std::optional<TimePoint> nextDeadline() const;
    // Giving back waits for a mark to come back.
    bool waitsForMark() const;

    // An insertion asks for the hold at `now`, after the X layer has held
    // the keyboards (or they are held already). True when a hold begins, or
    // one giving back holds again: settle() follows, once the X layer has
    // taken the keys queued behind the key that began it (queued()).
    bool begin(TimePoint now);
    // `passedKey`: a held key that began the hold went on to the window with
    // what the server queued behind it; down keys are let go of once it has
    // been answered (answered) or after settleWait.
    Actions settle(TimePoint now, std::optional<unsigned> passedKey);
    // The held key of that keycode has been answered.
    void answered(unsigned keycode);
    // Down keys are let go of when it is time (see settle).
    Actions settleDue(TimePoint now) { return settleNow(now, false); }
    // The keys the X layer found down, from letGoOfDownKeys: each is let
    // go of, and a modifier among them pressed again before what was typed,
    // unless it went down with a press that waits among those (a Shift
    // typed after Tab): that press is given back in its place, and Shift
    // pressed again first would change the keys typed before it.
    Actions letGoOf(const std::vector<DownKey>& keys);
    // A key of the insertion reached the server: the hold lasts.
    void insertionKeyRan(TimePoint now);
    // The user typed on a held keyboard at `now` (or just after the hold
    // ended: it goes on at once).
    Actions userTyped(Key key, TimePoint now);
    // Keys the server queued behind the key that began the hold, taken by
    // the X layer: they wait with the rest.
    void queued(const std::vector<Key>& keys);
    // Of the keys waiting from `from` on, those `others` marks were another
    // program's (typed through the shared XTEST keyboard, never held): they
    // go on now.
    Actions passOthersOn(std::size_t from, const std::vector<bool>& others);
    // Modifiers the user held that another part let go of during the hold:
    // pressed again before what was typed, as those let go of here are
    // (and with the same exception).
    void pressAgain(const std::vector<unsigned>& keycodes);
    // The user let go of a key on their own keyboard while no hold runs.
    Actions userReleased(unsigned keycode);
    // The insertion is over; give back once the listener has seen
    // `afterMark` (0: at once).
    void release(std::uint32_t afterMark);
    // The next mark of the listener's own connection.
    std::uint32_t nextMark();
    void markSeen(std::uint32_t mark) { m_markSeen = mark; }
    // `insertionMark`: the last mark of the insertion's the listener has
    // seen (and told).
    Actions step(TimePoint now, std::uint32_t insertionMark);
    // The answer to readUserHolds: which of the keycodes the user holds.
    Actions userHolds(const std::vector<unsigned>& held, TimePoint now);
    // The answer to readTyped.
    Actions typedRead(TimePoint now);
    // The answer to letGo, once the keys read then (userTyped) and those
    // held in the server behind them (queued) have been told: none, and the
    // hold is over; else they are given back first.
    Actions letGoRead(TimePoint now);
    // The listener stops: everything typed goes on now, unpaced.
    Actions giveAllBack();

private:
    enum class Phase { idle, holding, givingBack };
    Actions settleNow(TimePoint now, bool force);
    // The first key of this keycode waiting to be given back is a press.
    bool pressWaits(unsigned keycode) const;
    Actions giveBack(TimePoint now);
    void postTyped(Key key, Actions& actions);
    void post(Key key, Actions& actions);
    void finish(Actions& actions);

    Phase m_phase = Phase::idle;
    std::deque<Key> m_typed;
    // Waiting for this mark of the insertion before giving back (0: none).
    std::uint32_t m_afterMark = 0;
    // holdLimit after the insertion began or its last key ran, whichever
    // is later, but never past m_ceiling.
    TimePoint m_deadline{};
    TimePoint m_ceiling{};
    bool m_grabsLifted = false;
    // Modifier keys down as the hold began, let go of in the server and
    // pressed again before what was typed, if the user still holds them.
    std::vector<unsigned> m_pressAgain;
    bool m_letGoPending = false;
    std::optional<unsigned> m_passedKey;
    TimePoint m_settleBy{};
    // Marks after each press given back.
    std::uint32_t m_markSent = 0;
    std::uint32_t m_markSeen = 0;
    TimePoint m_markDeadline{};
    // Giving back began (past the insertion's last key) at this moment.
    std::optional<TimePoint> m_givingBackSince;
    bool m_toldUnpaced = false;
    // The user's last key, and how long giving back that caught up waits
    // for a pause before the keyboards go.
    std::optional<TimePoint> m_lastTypedAt;
    std::optional<TimePoint> m_quietUntil;
    // Keys we gave back that are down on the XTEST keyboard.
    std::bitset<256> m_posted;
    std::bitset<256> m_repeats;
};

} // namespace typlark::platform
