// SPDX-License-Identifier: GPL-3.0-or-later
// The scheme the keyboard listener uses to know its own keys: a RECORD
// context records XTEST FakeInput requests with the sender's resource-id
// base next to the key events; keys that follow a request from our poster
// are tagged. Runs on the test desktop.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/extensions/xtestproto.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "DesktopHarness.h"
#include "engine/KeyPoster.h"
#include "platform/linux/X11KeyInjector.h"
#include "platform/linux/XDisplay.h"

using namespace typlark;
using namespace std::chrono_literals;

namespace {

struct Recorded {
    std::uint32_t lastSender = 0;
    std::vector<std::uint32_t> ours;
    // Whether each key press seen followed a FakeInput request of ours, in order.
    std::vector<bool> pressOurs;
    int xtestOpcode = 0;
};

void intercept(XPointer closure, XRecordInterceptData* data)
{
    auto& recorded = *reinterpret_cast<Recorded*>(closure);
    if (data->category == XRecordFromClient && data->data_len > 0 && data->data[0] == recorded.xtestOpcode) {
        recorded.lastSender = static_cast<std::uint32_t>(data->id_base);
    } else if (data->category == XRecordFromServer && data->data_len > 0 && (data->data[0] & 0x7f) == KeyPress) {
        const auto& ours = recorded.ours;
        recorded.pressOurs.push_back(recorded.lastSender != 0
                                     && std::find(ours.begin(), ours.end(), recorded.lastSender) != ours.end());
    }
    XRecordFreeData(data);
}

} // namespace

TEST(InjectionTagTest, KeysFromOurPosterAreTaggedOthersAreNot)
{
    if (!std::getenv("DISPLAY")) {
        GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
    }
    const platform::XDisplay control(XOpenDisplay(nullptr));
    const platform::XDisplay dataConnection(XOpenDisplay(nullptr));
    ASSERT_TRUE(control && dataConnection);
    int major = 0, minor = 0, event = 0, error = 0;
    ASSERT_TRUE(XRecordQueryVersion(control.get(), &major, &minor));

    Recorded recorded;
    ASSERT_TRUE(XQueryExtension(control.get(), "XTEST", &recorded.xtestOpcode, &event, &error));
    auto keys = platform::X11KeyInjector::open(nullptr, nullptr);
    ASSERT_TRUE(keys);
    recorded.ours = {keys->clientIdBase()};
    ASSERT_NE(recorded.ours.front(), 0u);

    std::unique_ptr<XRecordRange, decltype(&XFree)> range(XRecordAllocRange(), &XFree);
    range->device_events.first = KeyPress;
    range->device_events.last = KeyPress;
    range->ext_requests.ext_major.first = static_cast<unsigned char>(recorded.xtestOpcode);
    range->ext_requests.ext_major.last = static_cast<unsigned char>(recorded.xtestOpcode);
    range->ext_requests.ext_minor.first = X_XTestFakeInput;
    range->ext_requests.ext_minor.last = X_XTestFakeInput;
    XRecordClientSpec clients = XRecordAllClients;
    XRecordRange* ranges[] = {range.get()};
    const XRecordContext context = XRecordCreateContext(control.get(), 0, &clients, 1, ranges, 1);
    ASSERT_NE(context, 0u);
    XSync(control.get(), False);
    ASSERT_TRUE(
        XRecordEnableContextAsync(dataConnection.get(), context, intercept, reinterpret_cast<XPointer>(&recorded)));
    const auto pump = [&] {
        XRecordProcessReplies(dataConnection.get());
        return false;
    };

    {
        engine::KeyPoster poster(*keys, 0);
        poster.type("ab", 20);
    }
    keys->sync();
    ASSERT_TRUE(typlark::test::waitUntil(
        [&] {
            pump();
            return recorded.pressOurs.size() >= 2;
        },
        5s));
    const auto ourPresses = recorded.pressOurs.size();

    // Another client's synthesized key.
    ASSERT_TRUE(typlark::test::run("xdotool key --clearmodifiers c"));
    ASSERT_TRUE(typlark::test::waitUntil(
        [&] {
            pump();
            return recorded.pressOurs.size() > ourPresses;
        },
        5s));

    XRecordDisableContext(control.get(), context);
    XRecordFreeContext(control.get(), context);
    XSync(control.get(), False);

    for (std::size_t i = 0; i < ourPresses; ++i) {
        EXPECT_TRUE(recorded.pressOurs[i]) << "our key " << i;
    }
    for (std::size_t i = ourPresses; i < recorded.pressOurs.size(); ++i) {
        EXPECT_FALSE(recorded.pressOurs[i]) << "xdotool's key " << i;
    }
}
