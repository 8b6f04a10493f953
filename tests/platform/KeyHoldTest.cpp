// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <bitset>
#include <deque>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/KeyHold.h"

using typlark::platform::KeyHold;
using namespace std::chrono_literals;

namespace {

using Kind = KeyHold::Action::Kind;
constexpr unsigned shiftKey = 50;
constexpr unsigned tabKey = 23;

unsigned letterKey(char c)
{
    return 100 + static_cast<unsigned>(c - 'a');
}

// The X side as the listener sees it: one focused window getting key events
// in order, the user's own keyboards (held or not), marks that come back or
// not (a stalled server), and a handler for which a Tab given back ends an
// abbreviation and begins another insertion.
struct Desk {
    KeyHold hold;
    KeyHold::TimePoint now{};
    std::vector<KeyHold::Key> window;
    std::set<unsigned> userHolds;
    std::set<unsigned> xtestDown;
    // Let go of in the server by the key injector for its keys, and handed
    // over to the hold to press again.
    std::set<unsigned> lifted;
    std::vector<unsigned> handedOver;
    std::vector<std::uint32_t> marksOut;
    std::uint32_t insertionMark = 0;
    bool marksComeBack = true;
    bool tabBeginsInsertion = false;
    bool grabsLifted = false;
    // Keys the grab took that the listener has not read yet: the next
    // round trip but one reads them (late on a busy machine), or the
    // let-go's own.
    struct Pending {
        KeyHold::Key key;
        bool seenRoundTrip = false;
    };
    std::deque<Pending> pending;
    // Keys typed just as the keyboards go: they wait in the frozen server
    // and reach the window after the hold, or the hold when it took a key
    // at the let-go.
    std::vector<KeyHold::Key> atLetGo;
    int ends = 0;
    std::vector<std::string> statuses;

    void perform(const KeyHold::Actions& actions)
    {
        for (const auto& action : actions) {
            switch (action.kind) {
            case Kind::letGoOfDownKeys: {
                std::vector<KeyHold::DownKey> down;
                for (const auto keycode : userHolds) {
                    if (lifted.contains(keycode)) {
                        continue;
                    }
                    down.push_back({keycode, keycode == shiftKey});
                }
                perform(hold.letGoOf(down));
                break;
            }
            case Kind::liftGrabs:
                grabsLifted = true;
                break;
            case Kind::restoreGrabs:
                grabsLifted = false;
                break;
            case Kind::post:
                // With the grabs back, a Tab given back is held for the
                // handler, which swallows it and begins an insertion.
                if (tabBeginsInsertion && !grabsLifted && action.key.keycode == tabKey && action.key.press) {
                    if (hold.begin(now)) {
                        perform(hold.settle(now, std::nullopt));
                    }
                    break;
                }
                // The XTEST keyboard makes no event for a press of a key it
                // holds down.
                if (!action.key.press || !xtestDown.contains(action.key.keycode)) {
                    window.push_back(action.key);
                }
                if (action.key.press) {
                    xtestDown.insert(action.key.keycode);
                } else {
                    xtestDown.erase(action.key.keycode);
                }
                break;
            case Kind::passOn:
                window.push_back(action.key);
                break;
            case Kind::sendMark:
                if (marksComeBack) {
                    marksOut.push_back(action.mark);
                }
                break;
            case Kind::askServer:
                for (const auto mark : marksOut) {
                    hold.markSeen(mark);
                }
                marksOut.clear();
                break;
            case Kind::readUserHolds: {
                std::vector<unsigned> held;
                for (const auto keycode : action.keycodes) {
                    if (userHolds.contains(keycode)) {
                        held.push_back(keycode);
                    }
                }
                perform(hold.userHolds(held, now));
                break;
            }
            case Kind::readTyped:
                readPending(false);
                perform(hold.typedRead(now));
                break;
            case Kind::letGo: {
                const bool took = !pending.empty();
                readPending(true);
                auto waited = std::exchange(atLetGo, {});
                if (took) {
                    hold.queued(waited);
                }
                perform(hold.letGoRead(now));
                if (!took) {
                    window.insert(window.end(), waited.begin(), waited.end());
                }
                break;
            }
            case Kind::end:
                ++ends;
                // What the grabs took last is read once they have gone: it
                // goes on at once.
                readPending(true);
                break;
            case Kind::status:
                statuses.push_back(action.text);
                break;
            }
        }
    }

    // The listener's loop: step until it waits on the server or the clock.
    void loop()
    {
        for (int i = 0; i < 1000 && hold.active(); ++i) {
            hold.pressAgain(std::exchange(handedOver, {}));
            const auto before = window.size();
            const bool waited = hold.waitsForMark();
            perform(hold.step(now, insertionMark));
            if (window.size() == before && waited == hold.waitsForMark() && marksOut.empty()) {
                break;
            }
        }
    }

    void readPending(bool all)
    {
        while (!pending.empty() && (all || pending.front().seenRoundTrip)) {
            const auto key = pending.front().key;
            pending.pop_front();
            perform(hold.userTyped(key, now));
        }
        for (auto& key : pending) {
            key.seenRoundTrip = true;
        }
    }

    void user(unsigned keycode, bool press, bool late = false)
    {
        // A key typed after those waiting for the let-go: they were typed
        // before it, not during a let-go.
        for (const auto& key : std::exchange(atLetGo, {})) {
            user(key.keycode, key.press);
        }
        if (press) {
            userHolds.insert(keycode);
        } else {
            userHolds.erase(keycode);
        }
        if (hold.active() && (late || !pending.empty())) {
            pending.push_back({{keycode, press}});
            return;
        }
        if (hold.active()) {
            perform(hold.userTyped({keycode, press}, now));
            return;
        }
        window.push_back({keycode, press});
        if (!press) {
            perform(hold.userReleased(keycode));
        }
    }

    // A script of space-separated steps:
    //   hold      an insertion begins (the key that began it swallowed)
    //   hold:a,+S the same, with these keys queued behind that key in the
    //             server (taken with it: the server holds down what they
    //             leave pressed)
    //   a … z     the user types a letter (press and release); +x / -x
    //             only presses / lets go of it; S is Shift, T is Tab
    //   -S!       Shift let go of through the core keyboard (queued
    //             behind the held key: the window gets it, the hold not)
    //   lift      the key injector lets go of the Shift the user holds
    //             for its keys and hands it over to the hold
    //   end:N     the insertion is over once mark N is seen (end:0 now)
    //   ran:N     the server ran the insertion's keys up to mark N
    //   wait:MS   time passes; the listener steps
    //   pause     the user pauses long enough for the keyboards to go
    //   late:x    x reaches the grab, read only later (see pending)
    //   gap:x     x is typed just as the keyboards go (see atLetGo)
    //   stall / thaw   marks stop / start coming back
    //   step      the listener steps
    void run(const std::string& script)
    {
        std::istringstream words(script);
        std::string word;
        while (words >> word) {
            const auto keyOf = [](char c) { return c == 'S' ? shiftKey : c == 'T' ? tabKey : letterKey(c); };
            if (word == "hold") {
                if (hold.begin(now)) {
                    perform(hold.settle(now, std::nullopt));
                }
            } else if (word.starts_with("hold:")) {
                std::vector<KeyHold::Key> behind;
                std::istringstream keys(word.substr(5));
                std::string key;
                while (std::getline(keys, key, ',')) {
                    const bool tap = key.size() == 1;
                    const auto keycode = keyOf(key.back());
                    if (tap || key[0] == '+') {
                        behind.push_back({keycode, true});
                        userHolds.insert(keycode);
                    }
                    if (tap || key[0] == '-') {
                        behind.push_back({keycode, false});
                        userHolds.erase(keycode);
                    }
                }
                if (hold.begin(now)) {
                    hold.queued(behind);
                    perform(hold.settle(now, std::nullopt));
                }
            } else if (word == "stall") {
                marksComeBack = false;
            } else if (word == "thaw") {
                marksComeBack = true;
            } else if (word == "step") {
                loop();
            } else if (word == "pause") {
                now += KeyHold::quietWait;
                loop();
            } else if (word.starts_with("end:")) {
                hold.release(static_cast<std::uint32_t>(std::stoul(word.substr(4))));
                loop();
            } else if (word.starts_with("ran:")) {
                insertionMark = static_cast<std::uint32_t>(std::stoul(word.substr(4)));
                hold.insertionKeyRan(now);
                loop();
            } else if (word.starts_with("wait:")) {
                now += std::chrono::milliseconds(std::stoi(word.substr(5)));
                loop();
            } else if (word.starts_with("late:")) {
                user(keyOf(word[5]), true, true);
                user(keyOf(word[5]), false, true);
            } else if (word.starts_with("gap:")) {
                atLetGo.push_back({keyOf(word[4]), true});
                atLetGo.push_back({keyOf(word[4]), false});
            } else if (word == "flush") {
                for (const auto& key : std::exchange(atLetGo, {})) {
                    user(key.keycode, key.press);
                }
            } else if (word == "lift") {
                if (userHolds.contains(shiftKey)) {
                    lifted.insert(shiftKey);
                    window.push_back({shiftKey, false});
                    handedOver.push_back(shiftKey);
                }
            } else if (word == "-S!") {
                userHolds.erase(shiftKey);
                window.push_back({shiftKey, false});
            } else if (word.size() == 2 && (word[0] == '+' || word[0] == '-')) {
                user(keyOf(word[1]), word[0] == '+');
            } else if (word.size() == 1) {
                user(keyOf(word[0]), true);
                user(keyOf(word[0]), false);
            } else {
                ADD_FAILURE() << "unknown step " << word;
            }
        }
    }

    // What the window shows: letters (capitals under Shift), Tab as '\t'.
    std::string text() const
    {
        std::string shown;
        bool shift = false;
        for (const auto& key : window) {
            if (key.keycode == shiftKey) {
                shift = key.press;
            } else if (key.press && key.keycode == tabKey) {
                shown += '\t';
            } else if (key.press) {
                const char c = static_cast<char>('a' + (key.keycode - 100));
                shown += shift ? static_cast<char>(c - 'a' + 'A') : c;
            }
        }
        return shown;
    }

    bool shiftLeftDown() const
    {
        bool shift = false;
        for (const auto& key : window) {
            if (key.keycode == shiftKey) {
                shift = key.press;
            }
        }
        return shift && !userHolds.contains(shiftKey);
    }
};

} // namespace

TEST(KeyHold, SequencesAtAnyTiming)
{
    struct Case {
        const char* what;
        const char* script;
        const char* text;
        bool held; // still held at the end
        int statuses;
    };
    const Case cases[] = {
        {"typed during an insertion, given back in order after its last key ran", "a hold b c d end:2 ran:2 pause",
         "abcd", false, 0},
        {"nothing given back before the insertion's last key ran", "hold b c end:2 ran:1", "", true, 0},
        {"the insertion's mark first, then the release", "hold x y ran:4 end:4 pause", "xy", false, 0},
        {"stopped early (the focus left): given back at once", "hold q r end:0 pause", "qr", false, 0},
        {"a release without its press posts nothing", "hold -k a end:0 pause", "a", false, 0},
        {"a release asked for twice, or with no hold, changes nothing", "end:0 hold a end:0 end:3 b pause", "ab", false,
         0},
        {"held keys wait a stalled server out, in order", "hold a b c stall end:0 wait:100 wait:100 wait:100 wait:100",
         "abc", false, 0},
        {"a server too slow to pace the giving back: after the hold limit the rest goes at once",
         "hold a b c d e f stall end:0 wait:100 wait:4900 wait:100", "abcdef", false, 1},
        {"the insertion's mark never comes: held until the hold limit", "hold a b end:9 wait:4999", "", true, 0},
        {"the insertion's mark never comes: given back at the hold limit", "hold a b end:9 wait:5000", "ab", false, 0},
        {"the hold limit, then a late release: nothing lost, the rest goes through",
         "hold a b wait:5000 end:1 c ran:1 d", "abcd", false, 1},
        {"an insertion whose keys keep coming is held on", "hold a wait:4000 ran:1 wait:4000 ran:2 wait:4000", "", true,
         0},
        {"never past the ceiling, however long its keys come",
         "hold a wait:4000 ran:1 wait:4000 ran:2 wait:4000 ran:3 wait:3000", "a", false, 1},
        {"Shift down as the hold begins, let go of during it: the keys after it are small",
         "+S hold a -S b end:0 pause", "Ab", false, 0},
        {"Shift let go of behind the held key: not pressed again", "+S hold -S! a b end:0 pause", "ab", false, 0},
        {"Shift still held when the hold ends: pressed again", "+S hold a end:0 pause b -S c", "ABc", false, 0},
        {"Shift lifted by the injector before the hold let go of it, then let go of: pressed again for the key "
         "typed with it",
         "+S lift hold +z -z -S b end:0 pause", "Zb", false, 0},
        {"Shift lifted by the injector, still held when the hold ends: pressed again",
         "+S hold lift a end:0 pause b -S c", "ABc", false, 0},
        {"Shift typed behind the key that began the hold: given back in its place, not pressed again before the "
         "keys ahead of it",
         "hold:a,+S,b end:0 pause -S", "aB", false, 0},
        {"the same Shift lifted by the injector too", "hold:a,+S,b lift end:0 pause -S", "aB", false, 0},
        {"Shift let go of and pressed again behind that key: pressed again before what was typed",
         "+S hold:a,-S,+S,b end:0 pause -S", "AB", false, 0},
        {"the user types on as the hold would let go: held on, each key in its turn",
         "hold a end:0 b wait:30 c wait:30 d step", "abcd", true, 0},
        {"the keyboards go once the user pauses", "hold a end:0 b wait:30 c wait:30 d pause", "abcd", false, 0},
        {"nothing typed during the hold: the keyboards go at once", "hold end:0", "", false, 0},
        {"auto-repeat during the hold: each press given back", "hold +a +a +a -a end:0 pause", "aaa", false, 0},
        {"keys typed as the keyboards go reach the window after the hold", "hold a end:0 gap:b pause", "ab", false, 0},
        {"a key the grab took last is given back before those typed as the keyboards go",
         "hold a end:0 late:b gap:c pause", "abc", true, 0},
        {"then the keyboards go at the next pause", "hold a end:0 late:b gap:c pause pause", "abc", false, 0},
        {"a fast roll across several let-goes keeps its order",
         "hold a end:0 late:b gap:c pause late:d gap:e pause gap:f pause pause", "abcdef", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.script);
        Desk desk;
        desk.run(c.script);
        EXPECT_EQ(desk.text(), c.text);
        EXPECT_EQ(desk.hold.active(), c.held);
        EXPECT_EQ(static_cast<int>(desk.statuses.size()), c.statuses);
        if (!c.held) {
            EXPECT_FALSE(desk.shiftLeftDown());
            EXPECT_FALSE(desk.hold.postedDown(shiftKey));
            EXPECT_FALSE(desk.grabsLifted);
            EXPECT_EQ(desk.ends, 1);
        }
    }
}

TEST(KeyHold, ATabGivenBackThatEndsAnAbbreviationHoldsTheRestForItsInsertion)
{
    Desk desk;
    desk.tabBeginsInsertion = true;
    desk.run("hold a T b c end:0");
    // The Tab began the next insertion: it and the keys after it wait.
    EXPECT_EQ(desk.text(), "a");
    ASSERT_TRUE(desk.hold.holding());
    EXPECT_TRUE(desk.grabsLifted);
    desk.run("d end:7 ran:7 pause");
    EXPECT_EQ(desk.text(), "abcd");
    EXPECT_FALSE(desk.hold.active());
    EXPECT_FALSE(desk.grabsLifted);
}

TEST(KeyHold, AKeyThatWentOnLetsGoOfDownKeysOnlyOnceAnsweredOrAfterTheWait)
{
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered" : "not answered");
        Desk desk;
        desk.run("+S");
        ASSERT_TRUE(desk.hold.begin(desk.now));
        desk.perform(desk.hold.settle(desk.now, tabKey));
        // What the server queued behind the Tab still goes on under Shift.
        EXPECT_EQ(desk.window.size(), 1u);
        desk.perform(desk.hold.settleDue(desk.now + KeyHold::settleWait / 2));
        EXPECT_EQ(desk.window.size(), 1u);
        if (answered) {
            desk.hold.answered(tabKey);
            desk.perform(desk.hold.settleDue(desk.now + KeyHold::settleWait / 2));
        } else {
            desk.perform(desk.hold.settleDue(desk.now + KeyHold::settleWait));
        }
        ASSERT_EQ(desk.window.size(), 2u);
        EXPECT_EQ(desk.window.back(), (KeyHold::Key{shiftKey, false}));
    }
}

TEST(KeyHold, AnotherProgramsKeysQueuedBehindTheHeldKeyGoOnAndTheUsersWait)
{
    Desk desk;
    desk.run("hold a");
    desk.hold.queued({{letterKey('x'), true}, {letterKey('b'), true}, {letterKey('x'), false}});
    desk.perform(desk.hold.passOthersOn(2, {true, false, true}));
    EXPECT_EQ(desk.text(), "x");
    // Marks that reach past the keys waiting move nothing.
    desk.perform(desk.hold.passOthersOn(2, {true, true}));
    EXPECT_EQ(desk.text(), "x");
    desk.run("end:0");
    EXPECT_EQ(desk.text(), "xab");
}

TEST(KeyHold, StoppingTheListenerGivesEverythingBackAtOnce)
{
    Desk desk;
    desk.run("+S hold a -S b c");
    desk.perform(desk.hold.giveAllBack());
    EXPECT_EQ(desk.text(), "Abc");
    EXPECT_EQ(desk.ends, 1);
    EXPECT_FALSE(desk.hold.active());
    EXPECT_FALSE(desk.shiftLeftDown());
}

// The server repeats a key the XTEST keyboard leaves down; on a busy
// machine the user's release can be read long after the press was given
// back. A key that repeats goes up at once; Shift, which does not, stays
// down under the keys typed with it.
TEST(KeyHold, AGivenBackKeyThatRepeatsGoesUpAtOnce)
{
    Desk desk;
    std::bitset<256> repeating;
    for (char c = 'a'; c <= 'z'; ++c) {
        repeating.set(letterKey(c));
    }
    repeating.set(tabKey);
    desk.hold.keysRepeat(repeating);
    desk.run("hold +S +k -S +m end:0 pause");
    ASSERT_FALSE(desk.hold.active());
    EXPECT_EQ(desk.text(), "Km");
    for (const char c : {'k', 'm'}) {
        SCOPED_TRACE(std::string(1, c));
        EXPECT_FALSE(desk.hold.postedDown(letterKey(c)));
        EXPECT_FALSE(desk.xtestDown.contains(letterKey(c)));
    }
    // The user's own release, read late, adds nothing.
    const auto shown = desk.window.size();
    desk.run("-k -m");
    EXPECT_EQ(desk.window.size(), shown + 2); // the user's keyboard's own releases
    EXPECT_TRUE(desk.hold.userReleased(letterKey('k')).empty());
    // Typed again later, a letter comes out once.
    desk.run("hold k end:0");
    EXPECT_EQ(desk.text(), "Kmk");
}

TEST(KeyHold, AKeyGivenBackAndStillHeldGoesUpWhenTheUserLetsGo)
{
    Desk desk;
    desk.run("hold +k end:0 pause");
    ASSERT_FALSE(desk.hold.active());
    EXPECT_TRUE(desk.hold.postedDown(letterKey('k')));
    desk.userHolds.erase(letterKey('k'));
    desk.perform(desk.hold.userReleased(letterKey('k')));
    EXPECT_FALSE(desk.hold.postedDown(letterKey('k')));
    EXPECT_EQ(desk.window.back(), (KeyHold::Key{letterKey('k'), false}));
    // A key never given back is the user's keyboard's own.
    EXPECT_TRUE(desk.hold.userReleased(letterKey('m')).empty());
}

// Whatever the timing (typing, marks late or lost, the insertion's end
// before or after its last key ran, the deadline), every letter typed
// reaches the window once and in order, and the hold ends.
TEST(KeyHold, RandomTimingsLoseNoKeyAndReorderNone)
{
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
        Desk desk;
        std::string typed;
        std::string script;
        std::uint32_t mark = 0;
        for (int i = 0; i < 60; ++i) {
            const int what = static_cast<int>(random() % 100);
            if (what < 45) {
                const char c = static_cast<char>('a' + random() % 26);
                typed += c;
                const int how = static_cast<int>(random() % 10);
                script += (how == 0 ? "late:" : how == 1 ? "gap:" : "") + std::string(1, c) + ' ';
            } else if (what < 55 && !desk.hold.active()) {
                script += "hold ";
            } else if (what < 65) {
                ++mark;
                script += "end:" + std::to_string(chance(20) ? 0 : mark) + ' ';
            } else if (what < 75) {
                script += "ran:" + std::to_string(mark + random() % 2) + ' ';
            } else if (what < 80) {
                script += chance(50) ? "stall " : "thaw ";
            } else {
                script += "wait:" + std::to_string(random() % (chance(5) ? 6000 : 150)) + ' ';
            }
            desk.run(script);
            script.clear();
        }
        desk.run("thaw end:0 wait:20000 step flush pause pause");
        EXPECT_EQ(desk.text(), typed);
        EXPECT_FALSE(desk.hold.active());
        EXPECT_FALSE(desk.grabsLifted);
    }
}
