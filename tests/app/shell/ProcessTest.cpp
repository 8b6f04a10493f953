// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <csignal>

#include "app/QuitSignals.h"
#include "app/RunningCopy.h"

using typlark::app::QuitSignals;

TEST(QuitSignalsTest, TerminationSignalsBecomeOneQuitRequestEach)
{
    QuitSignals signals_;
    ASSERT_TRUE(signals_.installed());
    QSignalSpy spy(&signals_, &QuitSignals::quitRequested);
    ::raise(SIGTERM);
    // Delivery is asynchronous: wait spins the event loop until quitRequested arrives, for at most
    // five seconds.
    ASSERT_TRUE(spy.wait(5000));
    ::raise(SIGHUP);
    // The SIGHUP emission may already have arrived while the first wait spun the event loop, so a
    // second wait happens only when the count is still short, which keeps it from timing out.
    ASSERT_TRUE(spy.count() == 2 || spy.wait(5000));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toInt(), SIGTERM);
    EXPECT_EQ(spy.at(1).at(0).toInt(), SIGHUP);
}

TEST(RunningCopyTest, TheAlreadyRunningSentenceNamesTheOtherBuild)
{
    EXPECT_EQ(typlark::app::alreadyRunningSentence("com.fernquist.typlark"),
              "Typlark: com.fernquist.typlark is already running; quit it first.");
    EXPECT_EQ(typlark::app::alreadyRunningSentence(QString()),
              "Typlark: another copy is already running; quit it first.");
}
