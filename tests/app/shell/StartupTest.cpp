// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShellFixture.h"

#include <QSettings>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "RecordingController.h"
#include "app/windows/WindowRegistry.h"
#include "platform/fake/FakeLoginItem.h"
#include "platform/fake/FakePermissionProbe.h"

using namespace typlark;
using typlark::test::RecordingController;

namespace {

class Startup : public test::ShellFixture { };

} // namespace

// The second start() must add nothing, so the list must hold exactly these 27 names once each. The
// order is what later tests rely on: the library loads before the taskbar policy reads its
// settings, and the environment request comes after the first window.
TEST_F(Startup, RunsEveryStepOnceInItsOrder)
{
    auto& c = make();
    std::vector<std::string> steps;
    // The callback is set before start() because start() reports each step while it runs; the
    // vector is captured by reference and appended to in that order.
    c.onStartStep = [&](std::string_view step) { steps.emplace_back(step); };
    c.start();
    c.start(); // a second call does nothing

    const std::vector<std::string> expected{"launch record",
                                            "store root",
                                            "window registry",
                                            "in-app links",
                                            "shortcut field click-away",
                                            "sample owner name",
                                            "load library",
                                            "taskbar policy",
                                            "daily backup",
                                            "permissions",
                                            "secure input",
                                            "competitor watcher",
                                            "suggestions",
                                            "expansion",
                                            "suggestions apply",
                                            "sync",
                                            "search palette",
                                            "shortcut conflicts",
                                            "status item",
                                            "updates",
                                            "appearance",
                                            "menu-bar state",
                                            "open requests",
                                            "first window",
                                            "settings resume",
                                            "environment request",
                                            "launch at login"};
    // If start() ran its steps again, the recorded vector would hold 54 names and fail here.
    EXPECT_EQ(steps, expected);
}

// Besides the one call per step, start() writes a single summary entry whose message starts with
// "started: " and whose "steps" field joins the step names with ", ".
TEST_F(Startup, TheStepsGoToTheFlightLogInOneLine)
{
    auto& c = make();
    c.start();
    const auto entries = c.recorder().entries();
    const auto summary = std::find_if(entries.begin(), entries.end(), [](const auto& entry) {
        // rfind(prefix, 0) only tries a match at position 0, so "== 0" is a starts-with test.
        return entry.value("message", std::string()).rfind("started: ", 0) == 0;
    });
    ASSERT_NE(summary, entries.end());
    EXPECT_EQ(summary->value("kind", std::string()), "launch");
    const std::string steps = summary->value("steps", std::string());
    // Checking the first two names with their separator shows both the order and the ", " joiner.
    // The first window is searched with separators on both sides, which places it strictly inside
    // the list rather than at either end.
    EXPECT_EQ(steps.rfind("launch record, store root, ", 0), 0u) << steps;
    EXPECT_NE(steps.find(", first window, "), std::string::npos) << steps;
}

// A fresh root has no groups, so the start seeds the sample library, loads it, takes a first daily
// snapshot and shows the welcome window.
TEST_F(Startup, FirstLaunchSeedsTheSamplesAndRecordsTheLoad)
{
    auto& c = make();
    c.start();

    const auto log = messages();
    ASSERT_GE(log.size(), 4u);
    // The launch record is step one, so its message is the first in the log.
    EXPECT_EQ(log[0].rfind("Typlark ", 0), 0u) << log[0]; // the launch record
    // The group and snippet counts are read back from the store after start(), so the expected
    // "loaded" line holds whatever the samples contain.
    EXPECT_EQ(messagesOfKind("store"),
              (std::vector<std::string>{"seeded the sample library",
                                        "loaded " + std::to_string(c.store().groups().size()) + " groups, "
                                            + std::to_string(c.store().snippetCount()) + " snippets"}));
    EXPECT_FALSE(c.store().groups().empty());
    EXPECT_EQ(c.sampleLibrary().ownerName, "Ada Lovelace");
    // Seeding marks the library migrated: no migration record.
    EXPECT_TRUE(c.store().settings().libraryPrefixMigrated);
    // Exactly one backup message, and it is the day's snapshot.
    ASSERT_EQ(messagesOfKind("backup").size(), 1u);
    EXPECT_EQ(messagesOfKind("backup")[0].rfind("daily snapshot ", 0), 0u);
    EXPECT_EQ(messagesOfKind("window"), std::vector<std::string>{"welcome window shown"});

    // The recorder's state mirrors the store root, the group count, the derived menu-bar word and
    // the time of the snapshot.
    const auto state = c.recorder().state();
    EXPECT_EQ(state.storeRoot, root().string());
    EXPECT_EQ(state.groupCount, static_cast<std::int64_t>(c.store().groups().size()));
    EXPECT_EQ(state.menuBarState, "normal");
    EXPECT_TRUE(state.lastBackup.has_value());
    // Seeding saves the settings, so the file exists after the first start.
    EXPECT_TRUE(std::filesystem::exists(root() / "settings.json"));
}

// The fixture clock is not moved between the two starts, so both fall on the same day.
// willTerminate() ends the first controller before make() builds the second one over the same
// root.
TEST_F(Startup, SecondStartOnTheSameDayTakesNoSecondSnapshot)
{
    make().start();
    controller->willTerminate();
    auto& c = make();
    c.start();
    // The log is read across both runs, so a single backup message means the second start took no
    // snapshot.
    EXPECT_TRUE(messagesOfKind("backup").size() == 1u) << "only the first start's snapshot";
    // The library written by the first start is found on disk, so the second start loads it
    // instead of seeding.
    EXPECT_EQ(messagesOfKind("store").back().rfind("loaded ", 0), 0u);
    EXPECT_TRUE(c.recorder().state().lastBackup.has_value());
}

TEST_F(Startup, AnUnreadableGroupFileIsRecordedAndTheLibraryIsNotSeeded)
{
    std::filesystem::create_directories(root() / "groups");
    // A group file that exists but does not parse as JSON.
    std::ofstream(root() / "groups" / "6F1C5C5E-2B70-4C39-8E39-2A8B9F0A7C11.json") << "{ not json";
    auto& c = make();
    c.start();
    const auto errors = messagesOfKind("error");
    ASSERT_EQ(errors.size(), 1u);
    // The message continues with the parser's own text, so only the prefix naming the file is
    // compared.
    EXPECT_EQ(errors[0].rfind("could not read 6F1C5C5E-2B70-4C39-8E39-2A8B9F0A7C11.json: ", 0), 0u) << errors[0];
    // The unreadable file is not loaded, yet its presence alone stops seeding: the store stays
    // empty and no seed message appears.
    EXPECT_TRUE(c.store().groups().empty());
    const auto store = messagesOfKind("store");
    EXPECT_EQ(std::count(store.begin(), store.end(), "seeded the sample library"), 0);
    // Never seeded, so never marked migrated: the migration runs, moving nothing.
    EXPECT_EQ(store.front(),
              "moved 0 abbreviations onto the global prefix \"" + c.store().settings().globalPrefix + "\"");
}

// A settings file and a preferences file that are a pipe and a link to a
// device: the start neither hangs nor grows, says why, runs on defaults
// and leaves both as they are.
TEST_F(Startup, SettingsAndPreferencesThatAreNoFilesStartOnDefaults)
{
    std::filesystem::create_directories(root());
    // A named pipe: opening it for reading blocks until a writer appears, so a start that read it
    // as a plain file would hang.
    ASSERT_EQ(::mkfifo((root() / "settings.json").c_str(), 0600), 0);
    // The preferences file lives in dir, not under root(). A link to a device whose reads never
    // end would make a whole-file read grow without limit.
    std::filesystem::create_symlink("/dev/zero", dir / "defaults.ini");
    auto& c = make();
    c.start();
    // The store keeps a flag that its settings could not be read, besides logging the error.
    EXPECT_TRUE(c.store().settingsUnreadable());
    const auto errors = messagesOfKind("error");
    EXPECT_NE(std::find(errors.begin(), errors.end(),
                        "could not read settings.json: settings.json is not a regular file; it was not loaded."),
              errors.end());
    EXPECT_NE(std::find(errors.begin(), errors.end(),
                        "could not read defaults.ini: not a regular file; preferences start on their defaults and "
                        "the file is left as it is"),
              errors.end());
    // willTerminate() saves. Afterwards the pipe is still a pipe and the link is still a link, so
    // neither the save nor the preferences replaced them with regular files; symlink_status looks
    // at the entry itself without following it.
    controller->willTerminate();
    EXPECT_EQ(std::filesystem::symlink_status(root() / "settings.json").type(), std::filesystem::file_type::fifo);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "defaults.ini"));
}

TEST_F(Startup, EnvironmentRequestRunsAfterTheFirstWindow)
{
    // The fixture's environment map is what the controller reads; a request to open the editor.
    environment["TYPLARK_OPEN"] = "editor";
    auto& c = make<RecordingController>();
    c.start();
    // RecordingController records each window it opens as a string. The welcome window opens first
    // at pane 0, then the editor, because the environment request step runs after the first window
    // step.
    EXPECT_EQ(c.opened, (std::vector<std::string>{"welcome:0", "editor"}));
}

TEST_F(Startup, WelcomeResumesAtItsStepOrAtTheFirstPane)
{
    // Stored step 2 resumes at pane 2; stored step 7 is not resumed and the welcome opens at pane
    // 0.
    for (const auto& [step, expected] : std::vector<std::pair<int, std::string>>{{2, "welcome:2"}, {7, "welcome:0"}}) {
        controller.reset(); // its recorder may still be writing state.json
        // Each round starts from an empty root, so only the settings file written below is read.
        std::filesystem::remove_all(root());
        std::filesystem::create_directories(root());
        // The raw string and the streamed number form {"welcomeStep": 2} or {"welcomeStep": 7}.
        std::ofstream(root() / "settings.json") << R"({"welcomeStep": )" << step << "}";
        auto& c = make<RecordingController>();
        c.start();
        EXPECT_EQ(c.opened, std::vector<std::string>{expected}) << step;
    }
}

TEST_F(Startup, NoWindowOnceTheWelcomeWasSeenAndNothingIsMissing)
{
    std::filesystem::create_directories(root());
    // Only the welcome flag is set; with this fixture's default probe the start opens no window at
    // all.
    std::ofstream(root() / "settings.json") << R"({"hasSeenWelcome": true})";
    auto& c = make<RecordingController>();
    c.start();
    EXPECT_TRUE(c.opened.empty());
}

TEST_F(Startup, OwnerNameOfSpacesKeepsTheDefault)
{
    // A full name of only spaces and a tab does not become the owner name; the sample library
    // keeps the value of a default-constructed SampleLibrary.
    fullName = " \t ";
    auto& c = make();
    c.start();
    EXPECT_EQ(c.sampleLibrary().ownerName, core::SampleLibrary().ownerName);
}

TEST_F(Startup, LaunchAtLoginIsTurnedOnOnceFromAProperPlace)
{
    // The launch-at-login default is applied only when the store root is not redirected and the
    // app is in a proper place; both are set here.
    environment.erase("TYPLARK_STORE_ROOT"); // the standard library: not redirected
    properPlace = true;
    auto& c = make();
    c.start();
    // The login item is an autostart desktop entry under the fixture's directory.
    const auto entry = dir / "autostart" / "com.fernquist.typlark.desktop";
    ASSERT_TRUE(std::filesystem::exists(entry));
    EXPECT_TRUE(c.store().settings().launchAtLoginDefaulted);
    const auto launch = messagesOfKind("launch");
    EXPECT_NE(std::find(launch.begin(), launch.end(), "launch at login turned on by default"), launch.end());

    // The user removes it: it does not come back.
    c.willTerminate();
    std::filesystem::remove(entry);
    make().start();
    EXPECT_FALSE(std::filesystem::exists(entry));
}

// The desktop refuses: the reason is logged, and the default counts as
// applied, so the next start does not try again behind the user's back.
TEST_F(Startup, ALoginItemThatCannotBeTurnedOnIsLoggedAndNotRetried)
{
    environment.erase("TYPLARK_STORE_ROOT");
    properPlace = true;
    // The factory hands ownership to the controller; the raw pointer lets the test read the fake's
    // call count afterwards.
    platform::FakeLoginItem* item = nullptr;
    loginItem = [&item] {
        auto made = std::make_unique<platform::FakeLoginItem>();
        made->failure = "Could not write the autostart entry: No space left on device.";
        item = made.get();
        return made;
    };
    auto& c = make();
    c.start();
    // One attempt, which fails with the fake's message.
    EXPECT_EQ(item->calls, 1);
    EXPECT_FALSE(c.loginItem().isEnabled());
    // The default counts as applied even though it failed, so it is stored.
    EXPECT_TRUE(c.store().settings().launchAtLoginDefaulted);
    EXPECT_EQ(messagesOfKind("error"),
              std::vector<std::string>{"launch at login default: Could not write the autostart entry: No space "
                                       "left on device."});

    c.willTerminate();
    // The second make() calls the factory again and item now points at the new fake; its zero
    // calls show the second start never tried again.
    make().start();
    EXPECT_EQ(item->calls, 0);
}

TEST_F(Startup, LaunchAtLoginWaitsForAProperPlaceAndIgnoresARedirectedLibrary)
{
    // Not in a proper place: nothing is defaulted, even with the library not redirected.
    properPlace = false;
    environment.erase("TYPLARK_STORE_ROOT");
    make().start();
    EXPECT_FALSE(controller->store().settings().launchAtLoginDefaulted);

    properPlace = true;
    // In a proper place, but the store root is redirected: again nothing is defaulted and no
    // autostart directory is created.
    environment["TYPLARK_STORE_ROOT"] = root().string();
    make().start();
    EXPECT_FALSE(controller->store().settings().launchAtLoginDefaulted);
    EXPECT_FALSE(std::filesystem::exists(dir / "autostart"));
}

TEST_F(Startup, TaskbarPolicyFollowsTheLoadedSettings)
{
    std::filesystem::create_directories(root());
    // Only showInDock is stored, and set to false.
    std::ofstream(root() / "settings.json") << R"({"showInDock": false})";
    auto& c = make();
    c.start();
    // Taskbar policy runs after the library load, so the loaded false makes the windows accessory
    // and is mirrored into the defaults file.
    EXPECT_TRUE(c.windows()->accessory());
    // The INI format stores the bool as text, so toString() reads "false".
    EXPECT_EQ(c.defaults().value("ShowInDock").toString(), "false");
}

// A returning user on a fresh login: the accessibility bus comes up just
// after Typlark. Its late answer is waited for; a refusal still shows the
// window once the wait is over.
TEST_F(Startup, ThePermissionWindowWaitsForTheAccessibilityBusToAnswer)
{
    // Run once with the permission granted late and once with it never granted.
    for (const bool answersLate : {true, false}) {
        SCOPED_TRACE(answersLate ? "granted late" : "never granted");
        controller.reset();
        std::filesystem::remove_all(root());
        std::filesystem::create_directories(root());
        std::ofstream(root() / "settings.json") << R"({"hasSeenWelcome": true})";
        platform::FakePermissionProbe* probe = nullptr;
        // listen and post are set on the fake before it is handed over; the pointer keeps it
        // reachable so the test can change trusted later.
        permissionProbe = [&probe] {
            auto made = std::make_unique<platform::FakePermissionProbe>();
            made->listen = true;
            made->post = true;
            probe = made.get();
            return made;
        };
        auto& c = make<RecordingController>();
        c.start();
        ASSERT_NE(probe, nullptr);
        // Right after start() nothing is shown, even though this returning user has seen the
        // welcome.
        EXPECT_TRUE(c.opened.empty()) << "shown before the bus could answer";
        // 300 ms is still inside the wait.
        scheduler.advance(std::chrono::milliseconds(300));
        EXPECT_TRUE(c.opened.empty());
        probe->trusted = answersLate;
        // The wait ends by 2.3 s in total. Granted late means no window; never granted means the
        // permission window after the wait.
        scheduler.advance(std::chrono::seconds(2));
        EXPECT_EQ(c.opened, answersLate ? std::vector<std::string>{} : std::vector<std::string>{"permissions"});
    }
}
