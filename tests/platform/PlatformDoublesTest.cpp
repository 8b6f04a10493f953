// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/UnavailableKeyInjector.h"
#include "platform/fake/FakeClipboard.h"

using namespace typlark::platform;

// Reads made before arm() reach the provider but do not mark it consumed; only a read after arming
// does, and reads() counts both kinds, so two reads here give 2.
TEST(LazyStringProviderTest, OnlyReadsAfterArmingCountAsThePaste)
{
    FakeClipboard clipboard;
    auto provider = std::make_shared<LazyStringProvider>("snippet");
    // From here on, clipboard.read() gets its text through the provider, which is why every read
    // below shows up in reads().
    clipboard.writeLazy(provider, std::nullopt);
    // A clipboard manager copies the new clipboard at once.
    EXPECT_EQ(clipboard.read(), "snippet");
    EXPECT_FALSE(provider->consumed());
    // Called with no argument; the timed form is exercised in the request-time test below.
    provider->arm();
    EXPECT_EQ(clipboard.read(), "snippet");
    EXPECT_TRUE(provider->consumed());
    EXPECT_EQ(provider->reads(), 2);
}

// Each write, whether write() or foreignWrite(), bumps the change count by one, so the two writes
// here give start + 2; the contents are whatever the last write left, here nothing.
TEST(FakeClipboardTest, EveryWriteMovesTheChangeCount)
{
    FakeClipboard clipboard;
    const auto start = clipboard.changeCount();
    clipboard.write({ClipboardItem{{{"text/plain", "a"}, {"text/html", "<b>a</b>"}}}});
    clipboard.foreignWrite({});
    EXPECT_EQ(clipboard.changeCount(), start + 2);
    EXPECT_EQ(clipboard.contents(), ClipboardContents{});
}

// A request before the armed time is not the paste; a request at or after it is. A request time of
// 0 or none, or arming with no time, counts as the paste.
TEST(LazyStringProviderTest, RequestTimesTellThePasteFromAnEarlierCopy)
{
    struct Case {
        std::optional<std::uint32_t> chordNotBefore;
        std::optional<std::uint32_t> requestTime;
        bool paste;
    };
    // Wrapped example: 0x00000010 is 0x20 (32) ticks after 0xfffffff0 modulo 2^32, so it counts as
    // later, and the reverse pair as 32 ticks earlier.
    const std::vector<Case> cases{
        {5000, 4999, false}, // a manager asking with the time the clipboard changed
        {5000, 5000, true},
        {5000, 5020, true},
        {5000, 0, true}, // CurrentTime: no way to tell
        {5000, std::nullopt, true},
        {std::nullopt, 10, true},
        // The server clock wraps at 32 bits.
        {0xfffffff0u, 0x00000010u, true},
        {0x00000010u, 0xfffffff0u, false},
    };
    for (const auto& c : cases) {
        // A fresh provider per case, so consumption from one case cannot carry into the next.
        LazyStringProvider provider("x");
        provider.arm(c.chordNotBefore);
        provider.provide(c.requestTime);
        // An absent time prints as 0 in the failure message, the same as CurrentTime.
        EXPECT_EQ(provider.consumed(), c.paste) << c.chordNotBefore.value_or(0) << " " << c.requestTime.value_or(0);
    }
}

// Both calls fail: typeText gives an error whose message names the session type, and pressKey
// gives a result that tests false.
TEST(UnavailableKeyInjectorTest, SaysWhyNothingIsTyped)
{
    UnavailableKeyInjector keys;
    const auto result = keys.typeText("x", std::chrono::microseconds(0));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(),
              "Typlark can type into other applications only in an X11 session, not under Wayland.");
    EXPECT_FALSE(keys.pressKey(keysym::tab, 0, std::chrono::microseconds(0)));
}
