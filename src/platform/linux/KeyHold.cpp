// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/KeyHold.h"

#include <algorithm>

namespace typlark::platform {

namespace {

using Kind = KeyHold::Action::Kind;

KeyHold::Action holdAction(Kind kind)
{
    KeyHold::Action action;
    action.kind = kind;
    return action;
}

// Marks count up and wrap: a newer one means this one has passed too.
bool markPassed(std::uint32_t seen, std::uint32_t mark)
{
    return seen != 0 && seen - mark < (1u << 31);
}

} // namespace

std::optional<KeyHold::TimePoint> KeyHold::nextDeadline() const
{
    if (!active()) {
        return std::nullopt;
    }
    if (m_letGoPending) {
        return m_settleBy;
    }
    if (givingBack() && m_quietUntil && m_typed.empty()) {
        return *m_quietUntil;
    }
    return m_deadline;
}

bool KeyHold::waitsForMark() const
{
    return givingBack() && (m_afterMark != 0 || m_markSent != m_markSeen);
}

bool KeyHold::begin(TimePoint now)
{
    m_deadline = now + holdLimit;
    m_ceiling = now + holdCeiling;
    if (m_phase == Phase::holding) {
        return false;
    }
    // From idle, or a key given back began another insertion: the rest
    // waits for it.
    m_phase = Phase::holding;
    m_givingBackSince.reset();
    m_toldUnpaced = false;
    m_quietUntil.reset();
    return true;
}

KeyHold::Actions KeyHold::settle(TimePoint now, std::optional<unsigned> passedKey)
{
    m_letGoPending = true;
    m_passedKey = passedKey;
    m_settleBy = now + settleWait;
    auto actions = settleNow(now, false);
    if (!m_grabsLifted) {
        m_grabsLifted = true;
        actions.push_back(holdAction(Kind::liftGrabs));
    }
    return actions;
}

void KeyHold::answered(unsigned keycode)
{
    if (m_passedKey == keycode) {
        m_passedKey.reset();
    }
}

KeyHold::Actions KeyHold::settleNow(TimePoint now, bool force)
{
    if (!active() || !m_letGoPending || (m_passedKey && !force && now < m_settleBy)) {
        return {};
    }
    m_letGoPending = false;
    return {holdAction(Kind::letGoOfDownKeys)};
}

KeyHold::Actions KeyHold::letGoOf(const std::vector<DownKey>& keys)
{
    Actions actions;
    for (const auto& key : keys) {
        if (key.keycode >= 256) {
            continue;
        }
        post({key.keycode, false}, actions);
        if (key.modifier && !pressWaits(key.keycode)
            && std::find(m_pressAgain.begin(), m_pressAgain.end(), key.keycode) == m_pressAgain.end()) {
            m_pressAgain.push_back(key.keycode);
        }
    }
    return actions;
}

bool KeyHold::pressWaits(unsigned keycode) const
{
    for (const auto& key : m_typed) {
        if (key.keycode == keycode) {
            return key.press;
        }
    }
    return false;
}

void KeyHold::pressAgain(const std::vector<unsigned>& keycodes)
{
    if (!active()) {
        return;
    }
    for (const auto keycode : keycodes) {
        if (keycode < 256 && !pressWaits(keycode)
            && std::find(m_pressAgain.begin(), m_pressAgain.end(), keycode) == m_pressAgain.end()) {
            m_pressAgain.push_back(keycode);
        }
    }
}

void KeyHold::insertionKeyRan(TimePoint now)
{
    if (active()) {
        m_deadline = std::max(m_deadline, std::min(now + holdLimit, m_ceiling));
    }
}

KeyHold::Actions KeyHold::userTyped(Key key, TimePoint now)
{
    Actions actions;
    if (key.keycode >= 256) {
        return actions;
    }
    if (active()) {
        m_typed.push_back(key);
        m_lastTypedAt = now;
        return actions;
    }
    // Typed just before the hold ended: it goes on at once.
    postTyped(key, actions);
    return actions;
}

void KeyHold::queued(const std::vector<Key>& keys)
{
    for (const auto& key : keys) {
        if (key.keycode < 256) {
            m_typed.push_back(key);
        }
    }
}

KeyHold::Actions KeyHold::passOthersOn(std::size_t from, const std::vector<bool>& others)
{
    Actions actions;
    if (!active() || from + others.size() > m_typed.size()) {
        return actions;
    }
    std::deque<Key> kept;
    for (std::size_t i = 0; i < m_typed.size(); ++i) {
        if (i >= from && i < from + others.size() && others[i - from]) {
            auto action = holdAction(Kind::passOn);
            action.key = m_typed[i];
            actions.push_back(action);
        } else {
            kept.push_back(m_typed[i]);
        }
    }
    m_typed = std::move(kept);
    return actions;
}

KeyHold::Actions KeyHold::userReleased(unsigned keycode)
{
    // A key given back is still down on the XTEST keyboard and the user let
    // go of it on their own (held past the end of a hold): up there too, or
    // that keyboard would swallow the next press of it.
    Actions actions;
    if (!active() && postedDown(keycode)) {
        post({keycode, false}, actions);
    }
    return actions;
}

void KeyHold::release(std::uint32_t afterMark)
{
    // A late release (the hold ran out and gives back, or let go already)
    // changes nothing.
    if (!holding()) {
        return;
    }
    m_phase = Phase::givingBack;
    m_afterMark = afterMark;
}

std::uint32_t KeyHold::nextMark()
{
    m_markSent = m_markSent == UINT32_MAX ? 1 : m_markSent + 1;
    return m_markSent;
}

KeyHold::Actions KeyHold::step(TimePoint now, std::uint32_t insertionMark)
{
    Actions actions;
    if (!active()) {
        return actions;
    }
    if (holding() && now >= m_deadline) {
        // Holding can no longer be exact (an insertion stalled, or a busy
        // machine ran it past the limit): what was typed is given back in
        // order and the keyboards go.
        auto action = holdAction(Kind::status);
        action.text = "the keyboard was held the longest a hold lasts (" + std::to_string(holdLimit.count())
            + " ms without a key of the insertion, " + std::to_string(holdCeiling.count())
            + " ms in all): what was typed goes on now";
        actions.push_back(std::move(action));
        release(0);
    }
    if (!givingBack()) {
        return actions;
    }
    auto settled = settleNow(now, true);
    actions.insert(actions.end(), settled.begin(), settled.end());
    // Not before the server has run every key of the insertion, unless it
    // stalls past the deadline.
    if (m_afterMark != 0 && now < m_deadline && !markPassed(insertionMark, m_afterMark)) {
        actions.push_back(holdAction(Kind::askServer));
        return actions;
    }
    m_afterMark = 0;
    // Before a key is given back: one that ends an abbreviation must be
    // held for its answer.
    if (m_grabsLifted) {
        m_grabsLifted = false;
        actions.push_back(holdAction(Kind::restoreGrabs));
    }
    if (!m_givingBackSince && !m_typed.empty()) {
        m_givingBackSince = now;
    }
    auto given = giveBack(now);
    actions.insert(actions.end(), given.begin(), given.end());
    return actions;
}

KeyHold::Actions KeyHold::giveBack(TimePoint now)
{
    Actions actions;
    const bool unpaced = m_givingBackSince && now - *m_givingBackSince >= holdLimit;
    if (unpaced && !m_typed.empty() && !m_toldUnpaced) {
        m_toldUnpaced = true;
        auto action = holdAction(Kind::status);
        action.text = "giving back what was typed during an insertion took " + std::to_string(holdLimit.count())
            + " ms: the rest goes on at once";
        actions.push_back(std::move(action));
    }
    for (;;) {
        // The listener sees each press given back before the next goes:
        // one that begins an insertion holds the rest. A mark that never
        // comes costs markWait, not the keys.
        if (!unpaced && m_markSent != m_markSeen && now < m_markDeadline) {
            actions.push_back(holdAction(Kind::askServer));
            return actions;
        }
        if (!m_pressAgain.empty()) {
            auto action = holdAction(Kind::readUserHolds);
            action.keycodes = m_pressAgain;
            actions.push_back(std::move(action));
            return actions;
        }
        if (m_typed.empty()) {
            if (m_quietUntil && now < *m_quietUntil) {
                return actions;
            }
            // Keys the hold took may not have been read yet: let go with
            // them unread, and keys typed after them reach the window first.
            actions.push_back(holdAction(Kind::readTyped));
            return actions;
        }
        const auto key = m_typed.front();
        m_typed.pop_front();
        postTyped(key, actions);
        if (!key.press || unpaced) {
            continue;
        }
        auto mark = holdAction(Kind::sendMark);
        mark.mark = nextMark();
        actions.push_back(mark);
        m_markDeadline = now + markWait;
        return actions;
    }
}

KeyHold::Actions KeyHold::userHolds(const std::vector<unsigned>& held, TimePoint now)
{
    Actions actions;
    if (!givingBack()) {
        return actions;
    }
    // Only what the user still holds, or lets go of among what was typed:
    // a modifier let go of while held (its release may have gone through
    // the core keyboard, queued behind the held key) would otherwise stay
    // down on the XTEST keyboard for good, and Shift every later key.
    for (const auto keycode : m_pressAgain) {
        const bool holds = std::find(held.begin(), held.end(), keycode) != held.end();
        const bool releasedInTyped = std::any_of(m_typed.begin(), m_typed.end(),
                                                 [&](const Key& key) { return key.keycode == keycode && !key.press; });
        if (holds || releasedInTyped) {
            post({keycode, true}, actions);
        }
    }
    m_pressAgain.clear();
    auto given = giveBack(now);
    actions.insert(actions.end(), given.begin(), given.end());
    return actions;
}

KeyHold::Actions KeyHold::typedRead(TimePoint now)
{
    Actions actions;
    if (!givingBack()) {
        return actions;
    }
    if (m_typed.empty()) {
        // Caught up: pacing starts over with the next key.
        m_givingBackSince.reset();
        m_toldUnpaced = false;
        if (m_lastTypedAt && now < *m_lastTypedAt + quietWait) {
            m_quietUntil = *m_lastTypedAt + quietWait;
            return actions;
        }
        actions.push_back(holdAction(Kind::letGo));
        return actions;
    }
    return giveBack(now);
}

KeyHold::Actions KeyHold::letGoRead(TimePoint now)
{
    Actions actions;
    if (!givingBack()) {
        return actions;
    }
    if (m_typed.empty()) {
        finish(actions);
        return actions;
    }
    // Keys came as the keyboards went: the user types on, so the next try
    // waits for a pause again.
    m_lastTypedAt = now;
    m_quietUntil.reset();
    if (!m_givingBackSince) {
        m_givingBackSince = now;
    }
    return giveBack(now);
}

KeyHold::Actions KeyHold::giveAllBack()
{
    Actions actions;
    if (!active()) {
        return actions;
    }
    for (const auto keycode : m_pressAgain) {
        post({keycode, true}, actions);
    }
    m_pressAgain.clear();
    while (!m_typed.empty()) {
        postTyped(m_typed.front(), actions);
        m_typed.pop_front();
    }
    finish(actions);
    return actions;
}

void KeyHold::postTyped(Key key, Actions& actions)
{
    if (!key.press) {
        // Only a key we pressed again: the others were let go of in the
        // server already (or went up there before the hold).
        if (postedDown(key.keycode)) {
            post(key, actions);
        }
        return;
    }
    // Auto-repeat: up and down again, as the server repeats a key for core
    // clients (a press of a key the XTEST keyboard holds is lost).
    if (postedDown(key.keycode)) {
        post({key.keycode, false}, actions);
    }
    post(key, actions);
    // Left down until the user's release is read (late on a busy machine),
    // the XTEST keyboard repeats it after the server's repeat delay: a
    // letter typed twice. The text is in the presses; only modifiers, which
    // do not repeat, must stay down for the keys after them.
    if (m_repeats.test(key.keycode)) {
        post({key.keycode, false}, actions);
    }
}

void KeyHold::post(Key key, Actions& actions)
{
    auto action = holdAction(Kind::post);
    action.key = key;
    actions.push_back(action);
    m_posted.set(key.keycode, key.press);
}

void KeyHold::finish(Actions& actions)
{
    if (m_grabsLifted) {
        m_grabsLifted = false;
        actions.push_back(holdAction(Kind::restoreGrabs));
    }
    actions.push_back(holdAction(Kind::end));
    m_phase = Phase::idle;
    m_typed.clear();
    m_afterMark = 0;
    m_pressAgain.clear();
    m_letGoPending = false;
    m_passedKey.reset();
    m_givingBackSince.reset();
    m_toldUnpaced = false;
    m_quietUntil.reset();
    m_lastTypedAt.reset();
}

} // namespace typlark::platform
