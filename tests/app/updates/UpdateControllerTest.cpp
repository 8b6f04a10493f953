// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "UpdateFixture.h"
#include "app/updates/UpdateStatusAdapter.h"

using namespace typlark::app::updates;
using namespace typlark::app::updates::testing;
using namespace std::chrono_literals;

namespace {

// Builds controllers whose updater is a FakeUpdater that writes each call it receives into calls.
struct ControllerFixture : UpdateFixture {
    std::vector<std::string> calls;
    // Points at the newest updater made, which the controller owns.
    FakeUpdater* updater = nullptr;
    // Read each time an updater is made, so changing it affects only the next updater.
    bool startFails = false;
    // Counts calls of the controller's last callback; willRelaunch raises it.
    int remembered = 0;

    std::unique_ptr<UpdateController> make(UpdateFacts facts)
    {
        return std::make_unique<UpdateController>(
            UpdateController::Context{store, recorder, scheduler, clock, std::move(facts),
                                      [this](UpdaterDelegate&, UpdateUserDriver&) {
                                          auto u = std::make_unique<FakeUpdater>(&calls);
                                          u->startFails = startFails;
                                          updater = u.get();
                                          return u;
                                      },
                                      driverContext(), [this] { ++remembered; }});
    }
};

// Facts with a feed and a writable bundle under ~/Applications, the case in which CanUpdateNotes
// expects no note.
UpdateFacts installed()
{
    UpdateFacts facts;
    facts.feedURL = "https://updates.example/appcast.xml";
    facts.bundlePath = "/home/ada/Applications/Typlark/";
    facts.bundleWritable = true;
    return facts;
}

TEST(UpdateController, CanUpdateNotes)
{
    // How a build without a feed is updated, in one sentence.
    const char* const kNoFeed = "This build does not update itself: new versions come from your package manager, or "
                                "from building Typlark again.";
    struct Case {
        UpdateFacts facts;
        const char* note;
    };
    UpdateFacts noFeed;
    UpdateFacts downloads = installed();
    downloads.bundlePath = "/home/ada/Downloads/Typlark/";
    UpdateFacts system = installed();
    system.bundlePath = "/usr/lib/typlark/";
    system.packageManaged = true;
    UpdateFacts emptyTest = noFeed; // an empty test feed counts as unset
    const Case cases[] = {
        {noFeed, kNoFeed},
        {downloads, "This copy is not in Applications (~/Applications), so it cannot update itself."},
        {system, "This copy was installed by the system's package manager, which brings its updates."},
        {emptyTest, kNoFeed},
    };
    // For each case, the note after start and a check matches whyNotUpdating. Since the copy
    // cannot update itself, the factory is never called.
    for (const auto& c : cases) {
        ControllerFixture f;
        auto controller = f.make(c.facts);
        controller->start();
        controller->checkForUpdates();
        EXPECT_EQ(controller->note(), std::optional<std::string>(c.note));
        EXPECT_EQ(c.facts.whyNotUpdating(), std::optional<std::string>(c.note));
        EXPECT_TRUE(f.calls.empty()); // no updater made
    }
}

TEST(UpdateController, LaunchCheckFollowsTheSchedule)
{
    {
        ControllerFixture f;
        UpdateFacts facts;
        facts.testFeedURL = "http://127.0.0.1:1/feed.xml";
        f.store.editSettings([](auto& s) { s.updates.automaticallyChecks = false; });
        auto controller = f.make(facts);
        controller->start();
        // At start the updater is made and configured from the settings: automatic checks and
        // downloads off, and an interval of 86400 seconds, which is one day.
        EXPECT_EQ(f.calls, (std::vector<std::string>{"start", "checks off", "downloads off", "interval 86400"}));
        // With a test feed the launch check comes at 1500 ms even though automatic checks are off;
        // at 1499 ms no call has been added.
        f.scheduler.advance(1499ms);
        EXPECT_EQ(f.calls.size(), 4u);
        f.scheduler.advance(1ms);
        EXPECT_EQ(f.calls.back(), "information");
        EXPECT_TRUE(controller->checking());
    }
    {
        ControllerFixture f;
        f.store.editSettings([](auto& s) {
            s.updates.automaticallyChecks = true;
            s.updates.automaticallyDownloads = true;
        });
        auto controller = f.make(installed());
        controller->start();
        // With the installed feed the launch check waits 3000 ms, and at 2999 ms it has not run.
        f.scheduler.advance(2999ms);
        EXPECT_NE(f.calls.back(), "information");
        f.scheduler.advance(1ms);
        EXPECT_EQ(f.calls.back(), "information");
        // Third call, after start and the checks setting: downloads follow the setting.
        EXPECT_EQ(f.calls[2], "downloads on");
    }
}

TEST(UpdateController, StopAtQuitStopsTheUpdaterAndTheLaunchCheck)
{
    ControllerFixture f;
    UpdateFacts facts;
    facts.testFeedURL = "http://127.0.0.1:1/feed.xml";
    auto controller = f.make(facts);
    controller->stop(); // before the updater exists: nothing to stop
    EXPECT_TRUE(f.calls.empty());
    controller->start();
    controller->stop();
    EXPECT_EQ(f.calls.back(), "stop");
    // 5 s is past both launch-check times, 1500 ms and 3000 ms.
    f.scheduler.advance(5s);
    EXPECT_EQ(f.calls.back(), "stop") << "the launch check ran after quit";
}

TEST(UpdateController, ReportsBecomeAvailability)
{
    ControllerFixture f;
    auto controller = f.make(installed());
    int changes = 0;
    QObject::connect(controller.get(), &UpdateController::changed, [&] { ++changes; });
    controller->checkForUpdates();
    ASSERT_TRUE(controller->checking());
    f.updater->canCheck = false;
    // Taken after the first check, so any call from the second one would show as a longer list.
    const auto before = f.calls.size();
    controller->checkForUpdates(); // under way: nothing happens
    EXPECT_EQ(f.calls.size(), before);

    UpdateItem item;
    item.displayVersion = "1.3";
    // A found update ends the check and stores the time of this check as lastCheck in the
    // settings.
    controller->foundValidUpdate(item);
    const int afterFirst = changes;
    controller->foundValidUpdate(item);
    EXPECT_EQ(changes, afterFirst); // the same report changes nothing
    EXPECT_EQ(controller->availability(), typlark::core::UpdateAvailability::available("1.3"));
    EXPECT_FALSE(controller->checking());
    EXPECT_TRUE(f.store.settings().updates.lastCheck.has_value());

    // A cycle that ends with noUpdate after a found update keeps 1.3 available.
    controller->finishedUpdateCycle(UpdateError{updaterErrorDomain, UpdateCode::noUpdate, "none"});
    EXPECT_EQ(controller->availability(), typlark::core::UpdateAvailability::available("1.3"));
    // Each of these codes, after a found update, drops availability to unknown and marks the check
    // as failed.
    for (const int code : {1000, 1002, 2001}) {
        controller->foundValidUpdate(item);
        controller->finishedUpdateCycle(UpdateError{updaterErrorDomain, code, "unreachable"});
        EXPECT_EQ(controller->availability(), typlark::core::UpdateAvailability::unknown());
        EXPECT_TRUE(controller->failed());
    }
    // A clean "no update" result clears the failure.
    controller->foundNoUpdate();
    EXPECT_EQ(controller->availability(), typlark::core::UpdateAvailability::upToDate());
    EXPECT_FALSE(controller->failed());
    controller->finishedUpdateCycle(UpdateError{updaterErrorDomain, 3001, "bad signature"});
    EXPECT_FALSE(controller->failed()); // recorded only

    // Relaunching for an update calls the fixture's callback once.
    controller->willRelaunch();
    EXPECT_EQ(f.remembered, 1);
}

TEST(UpdateController, FailedStartIsRetriedOnNextUse)
{
    ControllerFixture f;
    f.startFails = true;
    auto controller = f.make(installed());
    controller->start();
    // start failed, so install makes a second updater and starts it again, giving two start calls.
    controller->install();
    EXPECT_EQ(std::count(f.calls.begin(), f.calls.end(), "start"), 2);
    // Only the next updater made sees this change; the following install starts it and reaches the
    // interactive call.
    f.startFails = false;
    controller->install();
    EXPECT_EQ(f.calls.back(), "interactive");
}

} // namespace

namespace {

TEST(UpdateStatusAdapter, SettingsSeeTheControllersState)
{
    ControllerFixture f;
    auto controller = f.make(installed());
    UpdateStatusAdapter status(*controller);
    int changes = 0;
    auto subscription = status.changed.subscribe([&] { ++changes; });
    // Before any report the line reflects the default one-day interval.
    EXPECT_EQ(status.statusLine(), "Typlark checks once a day.");
    UpdateItem item;
    item.displayVersion = "1.3";
    // A file URL is not offered as release notes; only the full notes' web address is, as shown
    // below.
    item.releaseNotesURL = "file:///etc/passwd";
    controller->foundValidUpdate(item);
    EXPECT_GT(changes, 0);
    EXPECT_EQ(status.availability(), typlark::app::UpdateStatus::Availability::available);
    EXPECT_EQ(status.statusLine(), "v1.3 is available.");
    EXPECT_FALSE(status.releaseNotes()); // only web pages
    item.fullReleaseNotesURL = "https://updates.example/1.3.html";
    controller->foundValidUpdate(item);
    EXPECT_EQ(status.releaseNotes(), QUrl("https://updates.example/1.3.html"));
    // The controller was never started, so no updater exists yet and configuring fails.
    EXPECT_FALSE(status.configureUpdater(true, true, 86400)); // no updater yet
    // A check makes the updater, and configuring then reaches it: the download setting and the
    // interval are its last two calls.
    controller->checkForUpdates();
    EXPECT_TRUE(status.configureUpdater(false, true, 3600));
    EXPECT_EQ(f.calls.back(), "interval 3600");
    EXPECT_EQ(f.calls[f.calls.size() - 2], "downloads off");
}

} // namespace
