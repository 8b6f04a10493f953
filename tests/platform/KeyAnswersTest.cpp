// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "platform/linux/KeyAnswers.h"

using typlark::platform::KeyAnswers;
using typlark::platform::KeyDecision;
using namespace std::chrono_literals;

namespace {

// The listener as the server and RECORD drive it: grabbed keys handed over
// (the keyboard frozen on each until it is answered), the handler's
// decisions as RECORD reports the keys (before, after or never), presses of
// our own, and the clock. What it sends is written down in order.
struct Listener {
    KeyAnswers answers;
    KeyAnswers::TimePoint now{};
    std::string sent;

    static KeyAnswers::Key keyOf(const std::string& word)
    {
        // "T@3": Tab (23) at server time 3; any other letter is a letter key.
        const unsigned keycode = word[0] == 'T' ? 23 : 100 + static_cast<unsigned>(word[0] - 'a');
        return {keycode, std::stoull(word.substr(2))};
    }

    // The listener's loop: every reply due is sent.
    void step(bool deadlines = true)
    {
        for (const auto& reply : answers.due(now, deadlines)) {
            sent += std::string(1, reply.key.keycode == 23 ? 'T' : static_cast<char>('a' + reply.key.keycode - 100))
                + std::to_string(reply.key.time) + (reply.swallow ? ":swallowed" : ":on")
                + (reply.timedOut ? "(deadline)" : "") + ' ';
        }
    }

    // A script of space-separated steps:
    //   T@1        the server hands over the grabbed Tab of time 1
    //   T@1=s|p|o  RECORD reports it and the handler swallows it, passes it
    //              on, or it is ours (passes); the handler is told a key
    //              that went on already ("gone")
    //   our:T      we ask XTEST for a press of Tab; ran: a mark showed the
    //              server ran it
    //   early:T@1  its grab ended before it was handed over
    //   wait:MS    time passes and the listener steps
    //   clock:MS   time passes before the listener looks (no step)
    //   step       the listener steps
    void run(const std::string& script)
    {
        std::istringstream words(script);
        std::string word;
        while (words >> word) {
            if (word.starts_with("wait:")) {
                now += std::chrono::milliseconds(std::stoi(word.substr(5)));
                step();
            } else if (word.starts_with("clock:")) {
                now += std::chrono::milliseconds(std::stoi(word.substr(6)));
            } else if (word == "step") {
                step();
            } else if (word.starts_with("our:")) {
                answers.ourPressAsked(keyOf(word.substr(4) + "@0").keycode, now);
            } else if (word == "ran") {
                answers.ourPressesRan();
            } else if (word.starts_with("early:")) {
                answers.answeredEarly(keyOf(word.substr(6)), now);
            } else if (word.find('=') != std::string::npos) {
                const auto key = keyOf(word.substr(0, word.find('=')));
                const char decision = word.back();
                if (!answers.stillHeld(key)) {
                    sent += "gone ";
                    continue;
                }
                answers.decided(key, decision == 's' ? KeyDecision::swallow : KeyDecision::pass, decision == 'o');
                step();
            } else {
                answers.handed(keyOf(word), now);
                step();
            }
        }
    }
};

} // namespace

TEST(KeyAnswers, EachGrabbedKeyIsAnsweredOnceInOrderAtAnyTiming)
{
    struct Case {
        const char* what;
        const char* script;
        const char* sent;
        bool waits; // a key still waits at the end
    };
    const Case cases[] = {
        {"decided before it was handed over", "T@1=s T@1", "T1:swallowed ", false},
        {"decided after it was handed over, within the deadline", "T@1 wait:39 T@1=s", "T1:swallowed ", false},
        {"a late decision: the key went on at its deadline, and the handler is told it is gone", "T@1 wait:40 T@1=s",
         "T1:on(deadline) gone ", false},
        {"the late decision is never sent: a later key of the same time waits for its own", "T@1 wait:40 T@1=s T@1",
         "T1:on(deadline) gone ", true},
        {"a decision read in the same turn as the deadline wins", "T@1 clock:40 T@1=s step", "T1:swallowed ", false},
        {"a key handed over exactly at an earlier key's deadline waits its own 40 ms",
         "T@1 clock:40 T@2 wait:39 wait:1", "T1:on(deadline) T2:on(deadline) ", false},
        {"a stalled handler: each key goes on at its deadline, in order", "T@1 wait:20 a@2 wait:20 wait:20",
         "T1:on(deadline) a2:on(deadline) ", false},
        {"a key decided behind one that is not waits for it", "T@1 a@2=p a@2 wait:39", "", true},
        {"…and follows it at its deadline", "T@1 a@2=p a@2 wait:40", "T1:on(deadline) a2:on ", false},
        {"ours, never reported by RECORD: our open press lets it go on at once", "our:T T@5", "T5:on ", false},
        {"ours, handed with a later time than RECORD gave it", "T@3=o T@7", "T7:on ", false},
        {"a user's key is never matched to a decision of ours that swallowed", "T@3=s T@7 wait:40", "T7:on(deadline) ",
         false},
        {"let go of early: no second reply when it is handed", "T@1=s early:T@1 T@1", "", false},
        {"our press older than its lifetime claims nothing", "our:T wait:2001 T@9 wait:40", "T9:on(deadline) ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.script);
        Listener listener;
        listener.run(c.script);
        EXPECT_EQ(listener.sent, c.sent);
        EXPECT_EQ(listener.answers.waiting(), c.waits);
    }
}

TEST(KeyAnswers, WithoutDeadlinesAKeyNobodyDecidedOnWaits)
{
    // While the hold answers earlier keys up to the one that began it.
    Listener listener;
    listener.answers.handed({23, 1}, listener.now);
    listener.now += 1s;
    listener.step(false);
    EXPECT_EQ(listener.sent, "");
    EXPECT_TRUE(listener.answers.waits({23, 1}));
    EXPECT_EQ(listener.answers.nextDeadline(), KeyAnswers::TimePoint{} + KeyAnswers::answerDeadline);
    listener.step();
    EXPECT_EQ(listener.sent, "T1:on(deadline) ");
    EXPECT_FALSE(listener.answers.nextDeadline());
}

TEST(KeyAnswers, OurRanPressesAreGivenUpOnlyOnceTheKeyboardHasGoneOn)
{
    const auto start = KeyAnswers::TimePoint{} + 10s;
    struct Case {
        const char* what;
        std::chrono::milliseconds sinceMark;
        std::chrono::milliseconds sinceAnswer;
        bool waiting;
        bool settled;
    };
    const Case cases[] = {
        {"settled", KeyAnswers::claimSettle, KeyAnswers::claimSettle, false, true},
        {"a mark of ours just now", KeyAnswers::claimSettle - 1ms, KeyAnswers::claimSettle, false, false},
        {"an answer just now", KeyAnswers::claimSettle, KeyAnswers::claimSettle - 1ms, false, false},
        {"a key waits for its answer", KeyAnswers::claimSettle, KeyAnswers::claimSettle, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeyAnswers answers;
        const auto now = start + 1s;
        answers.ourPressAsked(23, now - 500ms);
        answers.ourPressesRan();
        answers.answeredEarly({50, 1}, now - c.sinceAnswer);
        if (c.waiting) {
            answers.handed({50, 2}, now);
        }
        EXPECT_EQ(answers.settleClaims(now, now - c.sinceMark), c.settled);
        answers.decided({50, 2}, KeyDecision::pass, false);
        // A Tab handed now: our press still claims it (it goes on at once),
        // or it was given up and the Tab waits for the handler.
        answers.handed({23, 3}, now);
        const auto replies = answers.due(now, true);
        const bool claimed = std::any_of(replies.begin(), replies.end(),
                                         [](const KeyAnswers::Reply& reply) { return reply.key.keycode == 23; });
        EXPECT_EQ(claimed, !c.settled);
    }
}

TEST(KeyAnswers, StoppingLetsEveryWaitingKeyGoOn)
{
    Listener listener;
    listener.run("T@1 a@2");
    const auto replies = listener.answers.releaseAll();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_FALSE(replies[0].swallow);
    EXPECT_EQ(replies[1].key, (KeyAnswers::Key{100, 2}));
    EXPECT_FALSE(listener.answers.waiting());
}
