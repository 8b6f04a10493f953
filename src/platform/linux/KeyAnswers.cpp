// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/KeyAnswers.h"

#include <algorithm>

namespace typlark::platform {

template <typename T> void KeyAnswers::keep(std::deque<T>& list, T item)
{
    list.push_back(std::move(item));
    while (list.size() > maxKept) {
        list.pop_front();
    }
}

void KeyAnswers::handed(Key key, TimePoint now)
{
    m_waiting.push_back({key, now + answerDeadline});
}

bool KeyAnswers::stillHeld(Key key) const
{
    return std::find(m_wentOn.begin(), m_wentOn.end(), key) == m_wentOn.end();
}

void KeyAnswers::decided(Key key, KeyDecision decision, bool ours)
{
    // Too late: the key went on at its deadline, and a reply now could let
    // go of a later key frozen at the same server time.
    if (const auto gone = std::find(m_wentOn.begin(), m_wentOn.end(), key); gone != m_wentOn.end()) {
        m_wentOn.erase(gone);
        return;
    }
    keep(m_decisions, Decision{key, decision, ours});
}

void KeyAnswers::ourPressAsked(unsigned keycode, TimePoint now)
{
    m_ourPresses.push_back({now, keycode});
}

void KeyAnswers::ourPressesRan()
{
    for (auto& press : m_ourPresses) {
        press.ran = true;
    }
}

void KeyAnswers::answeredEarly(Key key, TimePoint now)
{
    m_lastAnswerAt = now;
    keep(m_early, key);
}

bool KeyAnswers::takeOurPress(unsigned keycode)
{
    const auto press = std::find_if(m_ourPresses.begin(), m_ourPresses.end(),
                                    [&](const OurPress& entry) { return entry.keycode == keycode; });
    if (press == m_ourPresses.end()) {
        return false;
    }
    m_ourPresses.erase(press);
    return true;
}

void KeyAnswers::reply(const Key& key, bool swallow, bool timedOut, TimePoint now, Replies& replies)
{
    // Answered already: a second reply with its time could let go of a
    // later key frozen at the same server time.
    if (const auto early = std::find(m_early.begin(), m_early.end(), key); early != m_early.end()) {
        m_early.erase(early);
        return;
    }
    m_lastAnswerAt = now;
    replies.push_back({key, swallow, timedOut});
}

KeyAnswers::Replies KeyAnswers::due(TimePoint now, bool deadlines)
{
    Replies replies;
    while (!m_ourPresses.empty() && now - m_ourPresses.front().when > ourRequestLifetime) {
        m_ourPresses.pop_front();
    }
    while (!m_waiting.empty()) {
        const auto waiting = m_waiting.front();
        const auto key = waiting.key;
        auto found = std::find_if(m_decisions.begin(), m_decisions.end(),
                                  [&](const Decision& entry) { return entry.key == key; });
        if (found == m_decisions.end()) {
            // A key of ours that waited in the server behind another held
            // key can reach us with a later time than RECORD gave it; keys
            // of ours all pass, so the oldest such decision for the key fits.
            found = std::find_if(m_decisions.begin(), m_decisions.end(), [&](const Decision& entry) {
                return entry.key.keycode == key.keycode && entry.ours && entry.decision == KeyDecision::pass;
            });
        }
        if (found != m_decisions.end()) {
            const bool swallow = found->decision == KeyDecision::swallow;
            if (found->ours) {
                takeOurPress(key.keycode);
            }
            m_decisions.erase(found);
            m_waiting.pop_front();
            reply(key, swallow, false, now, replies);
            continue;
        }
        // Our press of the key is still open, and a key of ours passes.
        if (takeOurPress(key.keycode)) {
            m_waiting.pop_front();
            reply(key, false, false, now, replies);
            continue;
        }
        if (deadlines && now >= waiting.deadline) {
            m_waiting.pop_front();
            keep(m_wentOn, key);
            reply(key, false, true, now, replies);
            continue;
        }
        break;
    }
    return replies;
}

KeyAnswers::Replies KeyAnswers::releaseAll()
{
    Replies replies;
    for (const auto& waiting : m_waiting) {
        replies.push_back({waiting.key, false, false});
    }
    m_waiting.clear();
    return replies;
}

bool KeyAnswers::settleClaims(TimePoint now, TimePoint lastMarkAt)
{
    // A key of ours that waited in the server while the keyboard was held
    // is reported (if at all) just after the keyboard goes on. Once a mark
    // has shown the server ran the request and the keyboard has been free
    // for a while, its claim is spent: left, it would take the user's next
    // press of that key for ours.
    if (!m_waiting.empty() || now - m_lastAnswerAt < claimSettle || now - lastMarkAt < claimSettle) {
        return false;
    }
    m_ourPresses.erase(
        std::remove_if(m_ourPresses.begin(), m_ourPresses.end(), [](const OurPress& press) { return press.ran; }),
        m_ourPresses.end());
    return true;
}

bool KeyAnswers::waits(Key key) const
{
    return std::any_of(m_waiting.begin(), m_waiting.end(), [&](const Waiting& entry) { return entry.key == key; });
}

std::optional<KeyAnswers::TimePoint> KeyAnswers::nextDeadline() const
{
    if (m_waiting.empty()) {
        return std::nullopt;
    }
    return m_waiting.front().deadline;
}

} // namespace typlark::platform
