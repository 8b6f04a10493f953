// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "app/permissions/PermissionState.h"
#include "core/ManualScheduler.h"
#include "platform/fake/FakePermissionProbe.h"

using typlark::app::PermissionState;
using Kind = PermissionState::Kind;
using Status = PermissionState::Status;
using typlark::platform::FakePermissionProbe;

namespace {

// The manual clock drives the scheduler, so timers set by PermissionState fire only when a test
// calls advance, and events keeps each message sent to onEvent, in order.
struct Fixture {
    typlark::core::ManualClock clock;
    typlark::core::ManualScheduler scheduler{clock};
    FakePermissionProbe probe;
    std::vector<std::string> events;

    // onEvent is wired before the state is handed back, so messages from every later call are
    // recorded.
    std::unique_ptr<PermissionState> make()
    {
        auto state = std::make_unique<PermissionState>(probe, scheduler);
        state->onEvent = [this](const std::string& e) { events.push_back(e); };
        return state;
    }
};

// Each case sets the probe's answers after launch (listen, trusted, post), whether the tap is
// running, and its answers at construction (trustedAtLaunch, postAtLaunch), then gives the three
// expected statuses and the number of satisfied permissions, out of two.
struct RuleCase {
    const char* name;
    bool listen, trusted, post, tapRunning;
    bool trustedAtLaunch, postAtLaunch;
    Status input, accessibility, postEvent;
    int count;
};

} // namespace

// The two at-launch columns decide Typing Keys: in "trust stands in for keystrokes", trust comes
// later with post off and Typing Keys reads granted, while in "keystrokes refused since launch"
// trust and a refused post were both there at construction, so it reads not granted. The count
// covers only Keyboard Listening and Accessibility, so "everything" reaches 2 of 2.
TEST(PermissionState, StatusRules)
{
    const Status G = Status::granted;
    const Status N = Status::notGranted;
    const RuleCase cases[] = {
        {"nothing", false, false, false, false, false, false, N, N, N, 0},
        {"only the tap runs", false, false, false, true, false, false, G, N, N, 1},
        {"listen preflight", true, false, false, false, false, false, G, N, N, 1},
        {"trust stands in for keystrokes", false, true, false, false, false, false, N, G, G, 1},
        {"keystrokes refused since launch", true, true, false, false, true, false, G, G, N, 2},
        {"keystrokes granted on their own", true, false, true, false, false, true, G, N, G, 1},
        {"everything", true, true, true, false, true, true, G, G, G, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // The launch values are set before make() and replaced after it, so the state is built
        // with one set of probe answers and refreshed with the other.
        f.probe.trusted = c.trustedAtLaunch;
        f.probe.post = c.postAtLaunch;
        auto state = f.make();
        f.probe.listen = c.listen;
        f.probe.trusted = c.trusted;
        f.probe.post = c.post;
        state->setTapRunning(c.tapRunning);
        state->refresh(false);
        EXPECT_EQ(state->status(Kind::inputMonitoring), c.input);
        EXPECT_EQ(state->status(Kind::accessibility), c.accessibility);
        EXPECT_EQ(state->status(Kind::postEvent), c.postEvent);
        EXPECT_EQ(state->satisfiedCount(), c.count);
        EXPECT_EQ(state->countLine(), std::to_string(c.count) + " of 2 granted");
        EXPECT_EQ(state->allSatisfied(), c.count == 2);
        // Send Keystrokes never counts as missing.
        for (const Kind k : state->missing()) {
            EXPECT_NE(k, Kind::postEvent);
        }
    }
}

// With the probe left at its defaults, both counted permissions are missing, in the order
// inputMonitoring then accessibility, and no kind has a note or a relaunch offer yet.
TEST(PermissionState, FreshInstanceHasNoNotesAndBothMissing)
{
    Fixture f;
    auto state = f.make();
    EXPECT_EQ(state->missing(), (std::vector<Kind>{Kind::inputMonitoring, Kind::accessibility}));
    for (const Kind k : PermissionState::allKinds) {
        EXPECT_FALSE(state->note(k).has_value());
        EXPECT_FALSE(state->offersRelaunch(k));
    }
}

// Although the probe's tap would succeed, refresh(true) leaves input monitoring alone while the
// tap is marked running; only a refresh after the tap stops runs the probe and grants it.
TEST(PermissionState, ProbeIsSkippedWhileTheTapRuns)
{
    Fixture f;
    auto state = f.make();
    f.probe.tap = true;
    state->setTapRunning(true);
    state->refresh(true);
    state->setTapRunning(false);
    // The probe was never run, so nothing proves listening now.
    EXPECT_EQ(state->status(Kind::inputMonitoring), Status::notGranted);
    state->refresh(true);
    EXPECT_EQ(state->status(Kind::inputMonitoring), Status::granted);
}

// While a request is under way, the status is asking, a note says the row updates by itself, and a
// grant for any other kind is not recorded as attempted. After 250 ms of manual time the request
// is seen as granted, onGranted fires exactly once, and no Settings pane is opened.
TEST(PermissionState, GrantAskingThenGranted)
{
    Fixture f;
    f.probe.requestGrantsAccessibility = true;
    auto state = f.make();
    int granted = 0;
    state->onGranted = [&](Kind k) {
        EXPECT_EQ(k, Kind::accessibility);
        ++granted;
    };
    state->grant(Kind::accessibility);
    EXPECT_EQ(state->status(Kind::accessibility), Status::asking);
    EXPECT_FALSE(state->allSatisfied());
    ASSERT_TRUE(state->note(Kind::accessibility).has_value());
    EXPECT_NE(state->note(Kind::accessibility)->find("updates on its own"), std::string::npos);

    // A second grant while one runs is ignored, for every kind.
    state->grant(Kind::inputMonitoring);
    EXPECT_FALSE(state->attempted().contains(Kind::inputMonitoring));

    f.scheduler.advance(std::chrono::milliseconds(250));
    EXPECT_EQ(state->status(Kind::accessibility), Status::granted);
    EXPECT_FALSE(state->requesting().has_value());
    EXPECT_EQ(granted, 1);
    EXPECT_EQ(f.events,
              (std::vector<std::string>{"Accessibility requested; trusted=true", "Accessibility now granted"}));
    EXPECT_TRUE(f.probe.opened.empty());
}

// With the probe never granting, the state keeps asking at 1999 ms; at exactly 2000 ms it falls
// back to not granted, logs both steps, opens the input monitoring pane once, and from then on the
// row's note mentions RECORD.
TEST(PermissionState, GrantNeverAnsweredOpensSettingsAfterTwoSeconds)
{
    Fixture f;
    auto state = f.make();
    state->grant(Kind::inputMonitoring);
    f.scheduler.advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(state->status(Kind::inputMonitoring), Status::asking);
    EXPECT_TRUE(f.probe.opened.empty());
    f.scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(state->status(Kind::inputMonitoring), Status::notGranted);
    ASSERT_EQ(f.events.size(), 2u);
    EXPECT_EQ(f.events[0], "Keyboard Listening requested; throwaway tap refused");
    EXPECT_EQ(f.events[1], "Keyboard Listening still not granted after 2 s; opening Settings");
    EXPECT_EQ(f.probe.opened, (std::vector<PermissionState::Pane>{PermissionState::Pane::inputMonitoring}));
    // Attempted now: the row explains the step.
    ASSERT_TRUE(state->note(Kind::inputMonitoring).has_value());
    EXPECT_NE(state->note(Kind::inputMonitoring)->find("RECORD"), std::string::npos);
}

// Trusted and listening at launch but refused keystrokes: a relaunch is offered only after a grant
// attempt has failed, the failed attempt opens the accessibility pane, and allSatisfied stays true
// because Typing Keys is never counted.
TEST(PermissionState, RefusedKeystrokesOfferRelaunchAfterAnAttempt)
{
    Fixture f;
    f.probe.trusted = true;
    f.probe.post = false;
    f.probe.listen = true;
    auto state = f.make();
    ASSERT_TRUE(state->postEventRefused());
    EXPECT_FALSE(state->offersRelaunch(Kind::postEvent));
    state->grant(Kind::postEvent);
    f.scheduler.advance(std::chrono::seconds(3));
    EXPECT_EQ(state->status(Kind::postEvent), Status::notGranted);
    EXPECT_TRUE(state->offersRelaunch(Kind::postEvent));
    EXPECT_EQ(f.events.back(), "Typing Keys still not granted after 2 s; opening Settings");
    EXPECT_EQ(f.probe.opened.back(), PermissionState::Pane::accessibility);
    // Never counted as missing.
    EXPECT_TRUE(state->allSatisfied());
}

// When no Settings pane exists, the final event points to the window instead. A blocked session
// passes its reason through unchanged, opens no pane, and names Wayland in the final event.
TEST(PermissionState, NoSettingsPlaceAndBlockedSessionAreSaid)
{
    {
        Fixture f;
        f.probe.paneExists = false;
        auto state = f.make();
        state->grant(Kind::accessibility);
        f.scheduler.advance(std::chrono::seconds(3));
        EXPECT_NE(f.events.back().find("the window shows the step"), std::string::npos);
    }
    {
        Fixture f;
        f.probe.blocked = "This is a Wayland session without access to an X display.";
        auto state = f.make();
        EXPECT_EQ(state->blockedReason(), f.probe.blocked);
        state->grant(Kind::inputMonitoring);
        f.scheduler.advance(std::chrono::seconds(3));
        EXPECT_TRUE(f.probe.opened.empty());
        EXPECT_NE(f.events.back().find("Wayland"), std::string::npos);
    }
}

// Names are joined as in English prose: none gives an empty string, two are joined by "and", and
// three take commas with a comma before "and".
TEST(PermissionState, ListOfNames)
{
    EXPECT_EQ(PermissionState::list({}), "");
    EXPECT_EQ(PermissionState::list({Kind::postEvent}), "Typing Keys");
    EXPECT_EQ(PermissionState::list({Kind::inputMonitoring, Kind::accessibility}),
              "Keyboard Listening and Accessibility");
    EXPECT_EQ(PermissionState::list({Kind::inputMonitoring, Kind::accessibility, Kind::postEvent}),
              "Keyboard Listening, Accessibility, and Typing Keys");
}

// A refresh that changes nothing notifies no observer; flipping trust makes the next refresh
// notify exactly once.
TEST(PermissionState, ObserversHearOnlyRealChanges)
{
    Fixture f;
    auto state = f.make();
    int changes = 0;
    state->addObserver([&] { ++changes; });
    state->refresh(false);
    EXPECT_EQ(changes, 0);
    f.probe.trusted = true;
    state->refresh(false);
    EXPECT_EQ(changes, 1);
}
