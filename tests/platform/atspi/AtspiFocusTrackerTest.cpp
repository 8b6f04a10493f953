// SPDX-License-Identifier: GPL-3.0-or-later
// The focus tracker on a bus held in memory: whom it asks, and how often.
#include <gtest/gtest.h>

#include <unistd.h>

#include "FakeAtspiBus.h"
#include "WaitUntil.h"
#include "core/ManualScheduler.h"
#include "engine/AXReplaceEngine.h"
#include "platform/fake/FakeActiveApp.h"
#include "platform/linux/atspi/AtspiFocusTracker.h"

using namespace typlark;
using namespace typlark::platform::atspi;
using typlark::platform::atspi::testing::FakeAtspiBus;

namespace {

const std::vector<std::string> textInterfaces = {"org.a11y.atspi.Accessible", "org.a11y.atspi.Text",
                                                 "org.a11y.atspi.EditableText"};

// A bus object with no text of its own.
FakeAtspiBus::Object object(std::set<int> states, int role, std::vector<std::string> interfaces)
{
    FakeAtspiBus::Object made;
    made.states = std::move(states);
    made.role = role;
    made.interfaces = std::move(interfaces);
    return made;
}

// The process ids as the bus reports them: ours is not getpid(), as when
// Typlark runs in a process namespace of its own.
constexpr std::uint32_t ourProcess = 4000;
constexpr std::uint32_t editorProcess = 5000;
static_assert(ourProcess != editorProcess);

class AtspiFocusTrackerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::uint32_t(::getpid()), ourProcess);
        fresh();
    }
    // A desktop with nothing but our own application on the bus.
    void fresh()
    {
        active.current.reset();
        bus = std::make_shared<FakeAtspiBus>(":1.1", ourProcess);
        // Our own widgets are on the bus too (a fill-in form's window is
        // active as far as it knows): asking them would wait on the very
        // thread that waits for the answer.
        bus->addApplication(":1.2", ourProcess, "Qt", false);
        bus->add(":1.2", FakeAtspiBus::root, "/ours/window", object({ATSPI_STATE_ACTIVE}, ATSPI_ROLE_FRAME, {}));
        bus->add(":1.2", "/ours/window", "/ours/field",
                 object({ATSPI_STATE_FOCUSED, ATSPI_STATE_SHOWING}, ATSPI_ROLE_TEXT, textInterfaces));
        tracker = AtspiFocusTracker::onBus(bus, &active);
    }

    // An editor with one window holding two entries; the first has focus
    // when `focused`.
    void addEditor(const std::string& name, std::uint32_t process, bool collection, bool focused = true)
    {
        bus->addApplication(name, process, collection ? "GTK" : "Qt", collection);
        bus->add(name, FakeAtspiBus::root, "/window",
                 object({ATSPI_STATE_ACTIVE, ATSPI_STATE_SHOWING}, ATSPI_ROLE_FRAME, {}));
        bus->add(name, "/window", "/panel", object({ATSPI_STATE_SHOWING}, ATSPI_ROLE_PANEL, {}));
        std::set<int> states{ATSPI_STATE_SHOWING, ATSPI_STATE_EDITABLE};
        if (focused) {
            states.insert(ATSPI_STATE_FOCUSED);
        }
        bus->add(name, "/panel", "/entry", object(states, ATSPI_ROLE_ENTRY, textInterfaces));
        bus->add(name, "/panel", "/search",
                 object({ATSPI_STATE_SHOWING, ATSPI_STATE_EDITABLE}, ATSPI_ROLE_TEXT, textInterfaces));
    }
    void frontmost(int pid) { active.current = platform::AppIdentity{"editor", pid, "", "", "", false}; }
    // A fresh desktop with that editor in front.
    void editorInFront(bool collection)
    {
        fresh();
        addEditor(":1.3", editorProcess, collection);
        frontmost(editorProcess);
    }

    std::shared_ptr<FakeAtspiBus> bus;
    platform::FakeActiveApp active;
    std::unique_ptr<AtspiFocusTracker> tracker;
};

} // namespace

TEST_F(AtspiFocusTrackerTest, OurOwnApplicationIsNeverAskedWhateverIsInFront)
{
    // A window with no accessible application of its own (xterm), a window
    // that names no process, nothing in front; and then a sandboxed editor
    // whose process the bus knows by another id than X does.
    struct Case {
        const char* what;
        std::optional<int> frontmostPid;
        bool sandboxedEditor;
        const char* expectedRole;
    };
    const Case cases[] = {
        {"a terminal", 6000, false, nullptr},
        {"a window without a process", 0, false, nullptr},
        {"nothing in front", std::nullopt, false, nullptr},
        {"a sandboxed editor", 7000, true, "entry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        if (c.sandboxedEditor) {
            addEditor(":1.3", editorProcess, true);
        }
        if (c.frontmostPid) {
            frontmost(*c.frontmostPid);
        }
        const auto element = tracker->current();
        if (c.expectedRole) {
            ASSERT_TRUE(element);
            EXPECT_EQ(element->role(), c.expectedRole);
        } else {
            EXPECT_FALSE(element);
        }
        EXPECT_TRUE(bus->callsTo(":1.2").empty()) << "asked our own application " << bus->callsTo(":1.2").size()
                                                  << " times, first " << bus->callsTo(":1.2").front().method;
    }
}

TEST_F(AtspiFocusTrackerTest, AFieldThatKeepsTheFocusCostsOneRoundTrip)
{
    // With Collection (GTK) and by walking the tree (Qt).
    for (const bool collection : {true, false}) {
        SCOPED_TRACE(collection ? "GTK" : "Qt");
        editorInFront(collection);
        ASSERT_TRUE(tracker->current());

        bus->clearCalls();
        const auto again = tracker->current();
        ASSERT_TRUE(again);
        EXPECT_EQ(again->role(), "entry");
        // Its states, with its caret and text read in the same batch.
        EXPECT_EQ(bus->roundTrips(), 1);
        const auto calls = bus->callsTo(":1.3");
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0].method, "GetState");
        for (const auto& call : calls) {
            EXPECT_EQ(call.path, "/entry") << call.method;
        }
        EXPECT_TRUE(bus->callsTo("org.a11y.atspi.Registry").empty());

        // The focus moves to another field of the window: that one is found.
        bus->setStates(":1.3", "/entry", {ATSPI_STATE_SHOWING, ATSPI_STATE_EDITABLE});
        bus->setStates(":1.3", "/search", {ATSPI_STATE_SHOWING, ATSPI_STATE_EDITABLE, ATSPI_STATE_FOCUSED});
        const auto moved = tracker->current();
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->role(), "text");
    }
}

TEST_F(AtspiFocusTrackerTest, APreparedLookupMakesTheFirstOneCostOneRoundTrip)
{
    for (const bool collection : {true, false}) {
        SCOPED_TRACE(collection ? "GTK" : "Qt");
        // What a first lookup costs unprepared.
        editorInFront(collection);
        ASSERT_TRUE(tracker->current());
        const int firstLookup = bus->roundTrips();
        ASSERT_GT(firstLookup, 1);

        editorInFront(collection);
        tracker->prepare();
        // It runs on the AT-SPI thread; the lookup that follows queues
        // behind it there.
        ASSERT_TRUE(test::waitUntil([&] { return bus->roundTrips() >= firstLookup; }));
        bus->clearCalls();
        const auto element = tracker->current();
        ASSERT_TRUE(element);
        EXPECT_EQ(element->role(), "entry");
        EXPECT_EQ(bus->roundTrips(), 1);
        EXPECT_TRUE(bus->callsTo("org.a11y.atspi.Registry").empty());
    }
    // In front of one of our own windows it asks nobody.
    fresh();
    frontmost(int(::getpid()));
    tracker->prepare();
    EXPECT_FALSE(tracker->current());
    EXPECT_EQ(bus->roundTrips(), 0);
}

TEST_F(AtspiFocusTrackerTest, AnApplicationThatLeftAndCameBackIsFoundUnderItsNewName)
{
    editorInFront(true);
    ASSERT_TRUE(tracker->current());

    bus->removeApplication(":1.3");
    EXPECT_FALSE(tracker->current());
    // Started again with the same process id (as a restart in a fresh
    // process namespace would be), on a new connection.
    addEditor(":1.9", editorProcess, true);
    const auto found = tracker->current();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->role(), "entry");
    EXPECT_TRUE(bus->callsTo(":1.2").empty());
}

TEST_F(AtspiFocusTrackerTest, AFieldThatLostTheFocusIsNotHandedOutAgain)
{
    editorInFront(true);
    ASSERT_TRUE(tracker->current());
    // The user clicked on a button: no field of the window has the focus.
    bus->setStates(":1.3", "/entry", {ATSPI_STATE_SHOWING, ATSPI_STATE_EDITABLE});
    EXPECT_FALSE(tracker->current());
}

// A field that refuses half of an edit (the insert or the delete; the two
// go to the application together) is left as it was, caret included. An
// edit a busy application carries out without answering in time is taken
// as done, not put back: the caret put back into the new text, and the
// snippet typed again on top, garbled the field.
TEST_F(AtspiFocusTrackerTest, AFieldThatRefusesHalfAnEditIsLeftAsItWas)
{
    struct Case {
        const char* what;
        int refusedDeletes;
        // The field takes no more bytes at once (the abbreviation's four go
        // back in).
        std::size_t insertLimit;
        int unansweredEdits;
        platform::FocusedElement::ReplaceStatus status;
        const char* text;
        int caret;
    };
    using Status = platform::FocusedElement::ReplaceStatus;
    const Case cases[] = {
        {"both taken", 0, std::string::npos, 0, Status::replaced, "Caf\u00e9 Best regards \u2192 done", 19},
        {"the delete refused", 1, std::string::npos, 0, Status::rangeRefused, "Caf\u00e9 ;sig done", 9},
        {"the insert refused", 0, 4, 0, Status::textRefused, "Caf\u00e9 ;sig done", 9},
        {"taken, answered too late", 0, std::string::npos, 3, Status::replaced, "Caf\u00e9 Best regards \u2192 done",
         19},
        {"refused, answered too late", 1, 4, 3, Status::rangeRefused, "Caf\u00e9 ;sig done", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        editorInFront(true);
        {
            auto entry = bus->object(":1.3", "/entry");
            entry.text = "Caf\u00e9 ;sig done";
            entry.caret = 9;
            entry.refusedDeletes = c.refusedDeletes;
            entry.insertLimit = c.insertLimit;
            entry.unansweredEdits = c.unansweredEdits;
            bus->add(":1.3", "/panel", "/entry", entry);
        }
        auto element = tracker->current();
        ASSERT_TRUE(element);
        const auto state = element->textState();
        ASSERT_EQ(state.value, "Caf\u00e9 ;sig done");
        ASSERT_EQ(state.selection, (platform::TextRange{9, 0}));
        EXPECT_EQ(element->replace({5, 4}, "Best regards \u2192"), c.status);
        const auto after = bus->object(":1.3", "/entry");
        EXPECT_EQ(after.text, c.text);
        EXPECT_EQ(after.caret, c.caret);
    }
}

// An expansion in a field that keeps the focus waits on the application
// three times: the focus check with the caret and the text, the edit, and
// the read that proves it.
TEST_F(AtspiFocusTrackerTest, AnExpansionInAFieldThatKeepsTheFocusTakesThreeRoundTrips)
{
    // The fake field counts as GTK does.
    {
        editorInFront(true);
        {
            auto entry = bus->object(":1.3", "/entry");
            entry.text = "Caf\u00e9 ;sig";
            entry.caret = 9;
            bus->add(":1.3", "/panel", "/entry", entry);
        }
        ASSERT_TRUE(tracker->current());

        bus->clearCalls();
        core::ManualClock clock;
        core::ManualScheduler scheduler(clock);
        engine::AXReplaceEngine engine(*tracker, scheduler, clock);
        engine::ExpansionRequest request;
        request.typedText = ";sig";
        request.text = "Best regards \u2192";
        request.focused = tracker->current();
        std::optional<engine::ExpansionOutcome> outcome;
        engine.expand(request, [&](engine::ExpansionOutcome done) { outcome = done; });
        scheduler.runPending();
        ASSERT_TRUE(outcome);
        EXPECT_TRUE(outcome->succeeded()) << outcome->reason().value_or("");
        EXPECT_EQ(bus->object(":1.3", "/entry").text, "Caf\u00e9 Best regards \u2192");
        EXPECT_EQ(bus->roundTrips(), 3);
    }
}
