// SPDX-License-Identifier: GPL-3.0-or-later
// The observer list every core model publishes through. A Qt header comes
// first on purpose: Qt's `slots` and `signals` macros must not break it.
#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Signal.h"
#include "core/SnippetStore.h"

using typlark::core::Signal;
using typlark::core::Subscription;

TEST(Signal, EverySubscriberHearsEachPublishInOrder)
{
    using Heard = std::vector<std::pair<char, int>>;
    Signal<int> signal;
    Heard heard;
    Subscription a = signal.subscribe([&](int v) { heard.emplace_back('a', v); });
    const int b = signal.connect([&](int v) { heard.emplace_back('b', v); });
    Subscription c = signal.subscribe([&](int v) { heard.emplace_back('c', v); });

    signal.publish(1);
    EXPECT_EQ(heard, (Heard{{'a', 1}, {'b', 1}, {'c', 1}}));

    heard.clear();
    signal.disconnect(b);
    a.reset();
    signal.publish(2);
    EXPECT_EQ(heard, (Heard{{'c', 2}}));
    EXPECT_EQ(signal.listenerCount(), 1u);
}

TEST(Signal, UnsubscribingDuringAPublishStopsThatListenerAtOnce)
{
    Signal<> signal;
    std::vector<std::string> heard;
    std::optional<Subscription> second;
    std::optional<Subscription> late;
    Subscription first = signal.subscribe([&] {
        heard.emplace_back("first");
        second.reset(); // before its turn: not called in this publish
        late = signal.subscribe([&] { heard.emplace_back("late"); });
    });
    second = signal.subscribe([&] { heard.emplace_back("second"); });
    Subscription self;
    self = signal.subscribe([&] {
        heard.emplace_back("self");
        self.reset(); // its own function object must survive the call
        heard.emplace_back("self still running");
    });

    signal.publish();
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "self", "self still running"}));

    heard.clear();
    first.reset();
    signal.publish();
    EXPECT_EQ(heard, (std::vector<std::string>{"late"}));
}

TEST(Signal, ASubscriptionMayOutliveItsModel)
{
    Subscription kept;
    int calls = 0;
    {
        auto model = std::make_unique<Signal<int>>();
        kept = model->subscribe([&](int) { ++calls; });
        model->publish(1);
    }
    EXPECT_TRUE(kept.active());
    kept.reset(); // the model is gone: nothing to do, nothing touched
    EXPECT_FALSE(kept.active());
    EXPECT_EQ(calls, 1);
}

TEST(Signal, AListenerMayDestroyTheModelWhilePublishing)
{
    auto model = std::make_unique<Signal<>>();
    int after = 0;
    Subscription killer = model->subscribe([&] { model.reset(); });
    Subscription later = model->subscribe([&] { ++after; });
    model->publish();
    EXPECT_EQ(model, nullptr);
    // The model's listeners went with it.
    EXPECT_EQ(after, 0);
}

TEST(Signal, MovedSubscriptionsDisconnectOnce)
{
    Signal<> signal;
    int calls = 0;
    Subscription a = signal.subscribe([&] { ++calls; });
    Subscription b = std::move(a);
    EXPECT_FALSE(a.active()); // NOLINT(bugprone-use-after-move): checking the moved-from state
    signal.publish();
    EXPECT_EQ(calls, 1);
    {
        Subscription c = std::move(b);
    }
    signal.publish();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(signal.listenerCount(), 0u);
}
