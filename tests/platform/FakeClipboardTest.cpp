// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/fake/FakeClipboard.h"

using namespace typlark::platform;

TEST(LazyStringProviderTest, OnlyReadsAfterArmingCountAsThePaste)
{
    FakeClipboard clipboard;
    auto provider = std::make_shared<LazyStringProvider>("snippet");
    clipboard.writeLazy(provider, std::nullopt);
    // A clipboard manager copies the new clipboard at once.
    EXPECT_EQ(clipboard.read(), "snippet");
    EXPECT_FALSE(provider->consumed());
    provider->arm();
    EXPECT_EQ(clipboard.read(), "snippet");
    EXPECT_TRUE(provider->consumed());
    EXPECT_EQ(provider->reads(), 2);
}

TEST(FakeClipboardTest, EveryWriteMovesTheChangeCount)
{
    FakeClipboard clipboard;
    const auto start = clipboard.changeCount();
    clipboard.write({ClipboardItem{{{"text/plain", "a"}, {"text/html", "<b>a</b>"}}}});
    clipboard.foreignWrite({});
    EXPECT_EQ(clipboard.changeCount(), start + 2);
    EXPECT_EQ(clipboard.contents(), ClipboardContents{});
}
