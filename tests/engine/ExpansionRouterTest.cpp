// SPDX-License-Identifier: GPL-3.0-or-later
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "core/ManualScheduler.h"
#include "engine/ExpansionRouter.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeKeyInjector.h"

using namespace typlark;
using namespace typlark::engine;
using enum Strategy;
using ::testing::ElementsAre;

namespace {

// An engine that answers from a script, after `delayMs` on the scheduler
// when one is given (as the accessibility and pasteboard engines do).
class ScriptedEngine final : public ExpansionEngine {
public:
    // The log is held by reference and must outlive the engine. A null scheduler makes every
    // answer synchronous, inside expand or undo.
    ScriptedEngine(std::string name, std::vector<std::string>& log, core::Scheduler* scheduler = nullptr,
                   int delayMs = 0)
        : m_name(std::move(name))
        , m_log(log)
        , m_scheduler(scheduler)
        , m_delayMs(delayMs)
    {
    }

    std::string name() const override { return m_name; }
    // Refuses only application IDs listed in refused. A request with no application ID is always
    // accepted.
    bool canHandle(const std::optional<std::string>& appID) const override
    {
        return !(appID && refused.contains(*appID));
    }
    // expand and undo share answer and differ only in the log word and in the script queue they
    // consume.
    void expand(const ExpansionRequest&, OutcomeHandler done) override { answer("expand", expands, std::move(done)); }
    void undo(const UndoRecord&, OutcomeHandler done) override { answer("undo", undos, std::move(done)); }

    // Scripted outcomes, consumed front first. When a queue is empty, the engine answers
    // inserted(1).
    std::deque<ExpansionOutcome> expands;
    std::deque<ExpansionOutcome> undos;
    // Application IDs for which canHandle returns false.
    std::set<std::string> refused;

private:
    // Logs "<name> <what>" before answering, so the log shows the order in which engines were
    // asked even when answers are delayed.
    void answer(const std::string& what, std::deque<ExpansionOutcome>& script, OutcomeHandler done)
    {
        m_log.push_back(m_name + " " + what);
        // The outcome is taken from the front of the script before popping it. With an empty
        // script the default success is used.
        auto outcome = script.empty() ? ExpansionOutcome::inserted(1) : script.front();
        if (!script.empty()) {
            script.pop_front();
        }
        if (m_scheduler) {
            // The lambda copies done and outcome, because this call returns before the scheduler
            // runs the answer.
            m_scheduler->schedule(std::chrono::milliseconds(m_delayMs), [done, outcome] { done(outcome); });
        } else {
            done(outcome);
        }
    }

    std::string m_name;
    std::vector<std::string>& m_log;
    core::Scheduler* m_scheduler;
    int m_delayMs;
};

// The clock and scheduler are manual, so time moves only when a test advances them and delayed
// answers run only then.
struct RouterFixture : ::testing::Test {
    core::ManualClock clock;
    core::ManualScheduler scheduler{clock};
    std::vector<std::string> log;
    // These point into engines owned by the router. They are valid while the router lives and stay
    // null for strategies not built.
    ScriptedEngine* ax = nullptr;
    ScriptedEngine* keys = nullptr;
    ScriptedEngine* paste = nullptr;

    // Each engine is named by toRaw of its strategy, so log lines and result strategies read
    // "AXReplace", "KeyEvents" or "Pasteboard". A delayMs of 0 gives synchronous engines.
    std::unique_ptr<ExpansionRouter> makeRouter(std::set<Strategy> which = {accessibility, keyEvents, pasteboard},
                                                int delayMs = 0)
    {
        ExpansionRouter::Engines engines;
        // Builds an engine only for strategies in `which`. The slot is taken by reference so the
        // fixture pointer is filled in.
        auto add = [&](Strategy strategy, ScriptedEngine*& slot) {
            if (which.contains(strategy)) {
                auto engine = std::make_unique<ScriptedEngine>(std::string(toRaw(strategy)), log,
                                                               delayMs ? &scheduler : nullptr, delayMs);
                slot = engine.get();
                engines[strategy] = std::move(engine);
            }
        };
        add(accessibility, ax);
        add(keyEvents, keys);
        add(pasteboard, paste);
        return std::make_unique<ExpansionRouter>(std::move(engines), clock);
    }

    // Advances five seconds so that any engine answering through the scheduler has delivered
    // before the result is checked. A missing result fails the test and yields a default result.
    ExpansionResult expand(ExpansionRouter& router, const ExpansionRequest& request, const InjectionPolicy& policy)
    {
        std::optional<ExpansionResult> result;
        router.expand(request, policy, [&](ExpansionResult r) { result = std::move(r); });
        scheduler.advance(std::chrono::seconds(5));
        EXPECT_TRUE(result.has_value());
        return result.value_or(ExpansionResult{});
    }

    // Like expand, it advances five seconds. A missing answer shows as a failed outcome with "no
    // outcome".
    ExpansionOutcome undo(ExpansionRouter& router, const UndoRecord& record)
    {
        std::optional<ExpansionOutcome> outcome;
        router.undo(record, [&](ExpansionOutcome o) { outcome = o; });
        scheduler.advance(std::chrono::seconds(5));
        return outcome.value_or(ExpansionOutcome::failed("no outcome"));
    }

    // Typed ";sig", text "Best", trailing " ", caret offset 1: five characters, well under the 400
    // threshold.
    static ExpansionRequest request(std::optional<std::string> app = std::nullopt)
    {
        return {";sig", "Best", " ", std::move(app), 1, std::nullopt};
    }

    // No overrides, a 400-character threshold and the default key-events-first list.
    static InjectionPolicy policy() { return {{}, 400, InjectionPolicy::defaultKeyEventsFirst()}; }
};

} // namespace

// Without an override or a terminal, text shorter than the threshold orders accessibility, keys,
// paste. At or above the threshold, paste moves ahead of keys. An application on the
// key-events-first list moves keys first below the threshold and paste first above it: for "code",
// 399 gives keys, accessibility, paste, and 400 gives paste, keys, accessibility.
TEST(InjectionPolicyTest, OrderTable)
{
    const InjectionPolicy policy{
        {{"org.gnome.TextEditor", keyEvents}, {"firefox", pasteboard}, {"gedit", accessibility}},
        400,
        {"firefox", "code"}};
    struct Case {
        std::optional<std::string> app;
        int length;
        std::vector<Strategy> order;
        // The caller's own terminal flag. It forces the terminal order for an application ID or
        // none, but not over an override, as the firefox row shows.
        bool terminal = false;
    };
    const std::vector<Case> cases{
        {std::nullopt, 399, {accessibility, keyEvents, pasteboard}},
        {std::nullopt, 400, {accessibility, pasteboard, keyEvents}},
        {"code", 399, {keyEvents, accessibility, pasteboard}},
        {"code", 400, {pasteboard, keyEvents, accessibility}},
        {"org.kde.kate", 399, {accessibility, keyEvents, pasteboard}},
        {"org.kde.kate", 400, {accessibility, pasteboard, keyEvents}},
        // Overrides ignore the threshold and beat key-events-first.
        {"org.gnome.TextEditor", 10, {keyEvents, accessibility, pasteboard}},
        {"org.gnome.TextEditor", 5000, {keyEvents, accessibility, pasteboard}},
        {"firefox", 10, {pasteboard, accessibility, keyEvents}},
        {"gedit", 5000, {accessibility, keyEvents, pasteboard}},
        // Terminals type at any length: many have no clipboard paste key.
        {"debian-xterm", 5000, {keyEvents, pasteboard, accessibility}},
        {"org.gnome.Terminal", 400, {keyEvents, pasteboard, accessibility}},
        {"org.example.Term", 5000, {keyEvents, pasteboard, accessibility}, true},
        {std::nullopt, 5000, {keyEvents, pasteboard, accessibility}, true},
        {"firefox", 5000, {pasteboard, accessibility, keyEvents}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(policy.order(c.app, c.length, c.terminal), c.order) << c.app.value_or("<none>") << " " << c.length;
    }
}

// The default list and the terminal helpers are static and decide by application ID alone.
// Terminals are told apart by whether they paste the clipboard or the primary selection.
TEST(InjectionPolicyTest, DefaultKeyEventsFirstNamesLinuxApplications)
{
    const auto& ids = InjectionPolicy::defaultKeyEventsFirst();
    for (const char* id : {"google-chrome", "firefox", "code", "slack", "org.gnome.Terminal", "jetbrains-idea"}) {
        EXPECT_TRUE(ids.contains(id)) << id;
    }
    EXPECT_FALSE(ids.contains("org.gnome.TextEditor"));
    // Terminal names are matched with or without a distribution prefix, as "debian-uxterm" shows.
    EXPECT_TRUE(InjectionPolicy::isTerminal(std::string("xterm")));
    EXPECT_TRUE(InjectionPolicy::isTerminal(std::string("debian-uxterm")));
    EXPECT_FALSE(InjectionPolicy::terminalPastesClipboard(std::string("debian-xterm")));
    EXPECT_TRUE(InjectionPolicy::terminalPastesClipboard(std::string("org.kde.konsole")));
    // Known by the same list the desktop layer finds terminals in, whatever
    // the case of the name: a terminal known there has a paste key here.
    EXPECT_TRUE(InjectionPolicy::terminalPastesClipboard(std::string("tilda")));
    EXPECT_TRUE(InjectionPolicy::terminalPastesClipboard(std::string("Alacritty")));
    EXPECT_TRUE(InjectionPolicy::terminalPastesPrimary(std::string("aterm")));
    EXPECT_FALSE(InjectionPolicy::isTerminal(std::string("code")));
    EXPECT_FALSE(InjectionPolicy::isTerminal(std::nullopt));
}

// isChromiumShell is given the directory beside an executable. It is true when that directory
// holds resources/app.asar or libcef.so; another file under resources, a missing directory or
// nullopt gives false.
TEST(InjectionPolicyTest, ChromiumShellsAreFoundByWhatTheyShipBesideTheExecutable)
{
    namespace fs = std::filesystem;
    const typlark::test::TempDir dir("typlark-shell");
    const auto root = dir.path();
    // Creates the parent directories first so that nested files can be written, then writes one
    // byte.
    const auto touch = [](const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    };
    // Only the existence of these files is tested, not their contents.
    touch(root / "electron-app/resources/app.asar");
    touch(root / "cef-app/libcef.so");
    touch(root / "plain-app/resources/data.pak");
    EXPECT_TRUE(InjectionPolicy::isChromiumShell(root / "electron-app"));
    EXPECT_TRUE(InjectionPolicy::isChromiumShell(root / "cef-app"));
    EXPECT_FALSE(InjectionPolicy::isChromiumShell(root / "plain-app"));
    EXPECT_FALSE(InjectionPolicy::isChromiumShell(root / "missing"));
    EXPECT_FALSE(InjectionPolicy::isChromiumShell(std::nullopt));
}

// With synchronous engines the clock never moves, so the undo record's time equals the reading
// taken before expanding.
TEST_F(RouterFixture, FirstEngineInsertsAndMakesTheUndoRecord)
{
    auto router = makeRouter();
    const auto madeAt = clock.now();
    const auto result = expand(*router, request("org.kde.kate"), policy());
    EXPECT_EQ(result.strategy, "AXReplace");
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.reason(), std::nullopt);
    ASSERT_TRUE(result.undo);
    // The record holds the strategy, the typed abbreviation, the inserted text with the trailing
    // space ("Best "), the caret-back count (offset 1 + trailing 1 = 2), the application and the
    // time.
    EXPECT_EQ(*result.undo, (UndoRecord{"AXReplace", ";sig", "Best ", 2, "org.kde.kate", madeAt}));
    EXPECT_THAT(log, ElementsAre("AXReplace expand"));
}

// Each engine answers 8 ms later. The accessibility refusal plus the key events insertion make 16
// ms for the whole run, and the refusal appears in the reason prefixed with the engine's name.
TEST_F(RouterFixture, RefusalThenInsertionListsTheRefusal)
{
    auto router = makeRouter({accessibility, keyEvents, pasteboard}, 8);
    ax->expands = {ExpansionOutcome::unsupported("text does not expose a caret")};
    const auto result = expand(*router, request(), policy());
    EXPECT_EQ(result.strategy, "KeyEvents");
    EXPECT_EQ(result.reason(), "AXReplace: text does not expose a caret");
    EXPECT_DOUBLE_EQ(result.milliseconds, 16.0) << "the whole run, both attempts";
    EXPECT_EQ(result.attempts.size(), 2u);
    ASSERT_TRUE(result.undo);
    EXPECT_EQ(result.undo->strategy, "KeyEvents");
}

// An application too busy to answer the accessibility engine gets the text
// by key events. Its next insertions, for a while, go by key events too: it
// may not have read those keys yet, and its accessible text would still
// show the abbreviation they delete, to be replaced a second time.
TEST_F(RouterFixture, AKeyEventsInsertionAfterAnAccessibilityRefusalKeepsTheApplicationOnKeysForAWhile)
{
    using namespace std::chrono_literals;
    // It does not advance the scheduler: these engines answer synchronously, and "none" would show
    // a result never delivered.
    auto router = makeRouter();
    const auto run = [&](const std::string& app) {
        std::optional<ExpansionResult> result;
        router->expand(request(app), policy(), [&](ExpansionResult r) { result = std::move(r); });
        return result ? result->strategy : std::string("none");
    };
    // Only the first accessibility expand refuses; later ones take the default success, so any
    // later key events choice comes from the router's memory of this application.
    ax->expands = {ExpansionOutcome::unsupported("text does not expose kAXSelectedTextRange")};
    EXPECT_EQ(run("org.kde.kate"), "KeyEvents");
    clock.advance(2s);
    EXPECT_EQ(run("org.kde.kate"), "KeyEvents") << "soon after";
    // The memory is per application ID, so a different application still goes to accessibility
    // first.
    EXPECT_EQ(run("org.kde.kwrite"), "AXReplace") << "another application";
    clock.advance(2500ms);
    EXPECT_EQ(run("org.kde.kate"), "KeyEvents") << "each insertion by keys keeps it on keys";
    // Counted from the key events insertion just made, a full keysOnlyFor without another one
    // returns this application to accessibility.
    clock.advance(ExpansionRouter::keysOnlyFor);
    EXPECT_EQ(run("org.kde.kate"), "AXReplace");
    // The log shows accessibility asked only on the first run of org.kde.kate, on the other
    // application and after the window ends.
    EXPECT_THAT(log,
                ElementsAre("AXReplace expand", "KeyEvents expand", "KeyEvents expand", "AXReplace expand",
                            "KeyEvents expand", "AXReplace expand"));
}

// When every engine refuses, the result names the last engine tried and carries its refusal. Every
// refusal is joined with "; " in the order tried, and no undo record is made.
TEST_F(RouterFixture, AllRefusalsAreListedOnceInOrder)
{
    auto router = makeRouter();
    ax->expands = {ExpansionOutcome::unsupported("a")};
    keys->expands = {ExpansionOutcome::unsupported("k")};
    paste->expands = {ExpansionOutcome::unsupported("p")};
    const auto result = expand(*router, request(), policy());
    EXPECT_EQ(result.strategy, "Pasteboard");
    EXPECT_EQ(result.outcome, ExpansionOutcome::unsupported("p"));
    EXPECT_EQ(result.attempts.size(), 3u);
    EXPECT_EQ(result.reason(), "AXReplace: a; KeyEvents: k; Pasteboard: p");
    EXPECT_FALSE(result.undo);
}

// A failure, unlike a refusal, ends the run at once: the other engines are never asked and no undo
// record is made.
TEST_F(RouterFixture, FailureStopsTheRun)
{
    auto router = makeRouter();
    ax->expands = {ExpansionOutcome::failed("wrote but wrong")};
    const auto result = expand(*router, request(), policy());
    EXPECT_EQ(result.strategy, "AXReplace");
    EXPECT_EQ(result.reason(), "AXReplace: wrote but wrong");
    EXPECT_THAT(log, ElementsAre("AXReplace expand"));
    EXPECT_FALSE(result.undo);
}

// An engine that gave up hands over only while the focus is still in the
// window the abbreviation was typed in: a paste or keys after the user moved
// on would land in a window where nothing was typed.
TEST_F(RouterFixture, NoFallbackOnceTheFocusHasLeftTheWindow)
{
    // The guard is checked only before handing over to the next engine. Set false before the run,
    // it still lets accessibility try, and it turns the refusal into a failure with a fixed
    // message.
    auto router = makeRouter();
    bool focusStays = true;
    router->setFocusGuard([&] { return focusStays; });
    ax->expands = {ExpansionOutcome::unsupported("caret at 0, cannot select 4 units back")};
    focusStays = false;
    const auto result = expand(*router, request(), policy());
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(result.outcome, ExpansionOutcome::failed("the focus left the window the abbreviation was typed in"));
    EXPECT_THAT(log, ElementsAre("AXReplace expand"));
    EXPECT_FALSE(result.undo);

    // The first engine is not asked about: the run began in the window.
    log.clear();
    // The accessibility script is now empty, so it succeeds on the first attempt and the guard,
    // still false, is never read.
    const auto first = expand(*router, request(), policy());
    EXPECT_TRUE(first.succeeded());
    EXPECT_THAT(log, ElementsAre("AXReplace expand"));
}

// With no engines the strategy is "none", attempts is empty, and the reason is still built with
// the "none" prefix.
TEST_F(RouterFixture, NoEnginesGiveNone)
{
    auto router = makeRouter({});
    const auto result = expand(*router, request(), policy());
    EXPECT_EQ(result.strategy, "none");
    EXPECT_EQ(result.outcome, ExpansionOutcome::unsupported("no engine could handle it"));
    EXPECT_TRUE(result.attempts.empty());
    EXPECT_EQ(result.reason(), "none: no engine could handle it");
}

// An engine that cannot handle the application is not counted as an attempt: only the key events
// attempt is recorded.
TEST_F(RouterFixture, EnginesThatCannotHandleTheAppAreSkipped)
{
    auto router = makeRouter();
    ax->refused = {"org.kde.kate"};
    const auto result = expand(*router, request("org.kde.kate"), policy());
    EXPECT_EQ(result.strategy, "KeyEvents");
    EXPECT_EQ(result.attempts.size(), 1u);
}

// Rich text skips the override for key events. Even after the pasteboard refuses, no other engine
// is asked.
TEST_F(RouterFixture, RichTextGoesOnlyToThePasteboard)
{
    auto router = makeRouter();
    auto rich = request("org.gnome.TextEditor");
    rich.richText = "{\\rtf1 x}";
    InjectionPolicy withOverride = policy();
    withOverride.overrides["org.gnome.TextEditor"] = keyEvents;
    paste->expands = {ExpansionOutcome::unsupported("no")};
    const auto result = expand(*router, rich, withOverride);
    EXPECT_THAT(log, ElementsAre("Pasteboard expand"));
    EXPECT_EQ(result.strategy, "Pasteboard");
}

// The length compared with the threshold includes the trailing text. 399 + 1 = 400 reaches the
// threshold, so paste comes before keys; 398 + 1 = 399 does not, so keys come second and succeed.
TEST_F(RouterFixture, LengthCountsTheTrailingText)
{
    auto router = makeRouter();
    ax->expands = {ExpansionOutcome::unsupported("no"), ExpansionOutcome::unsupported("no")};
    paste->expands = {ExpansionOutcome::unsupported("no")};
    // 399 characters of text plus the trailing space make a long text.
    expand(*router, {"x", std::string(399, 'a'), " ", std::nullopt, 0, std::nullopt}, policy());
    EXPECT_THAT(log, ElementsAre("AXReplace expand", "Pasteboard expand", "KeyEvents expand"));
    log.clear();
    expand(*router, {"x", std::string(398, 'a'), " ", std::nullopt, 0, std::nullopt}, policy());
    EXPECT_THAT(log, ElementsAre("AXReplace expand", "KeyEvents expand"));
}

// Undo is routed by the strategy string in the record, without consulting the policy.
TEST_F(RouterFixture, UndoGoesToTheEngineThatInserted)
{
    auto router = makeRouter();
    // The record fields are strategy, typed text, inserted text, caret back, application and time.
    EXPECT_TRUE(undo(*router, {"Pasteboard", "a", "b", 0, std::nullopt, {}}).succeeded());
    EXPECT_THAT(log, ElementsAre("Pasteboard undo"));
}

// Each engine answers 3 ms later. An accessibility refusal falls back to key events. A key events
// refusal has no further fallback, and a failure is returned as it is.
TEST_F(RouterFixture, UndoFallsBackToKeyEventsOnlyFromOtherEngines)
{
    auto router = makeRouter({accessibility, keyEvents, pasteboard}, 3);
    ax->undos = {ExpansionOutcome::unsupported("caret moved")};
    EXPECT_TRUE(undo(*router, {"AXReplace", "a", "b", 0, std::nullopt, {}}).succeeded());
    EXPECT_THAT(log, ElementsAre("AXReplace undo", "KeyEvents undo"));

    log.clear();
    keys->undos = {ExpansionOutcome::unsupported("k")};
    EXPECT_EQ(undo(*router, {"KeyEvents", "a", "b", 0, std::nullopt, {}}), ExpansionOutcome::unsupported("k"));
    EXPECT_THAT(log, ElementsAre("KeyEvents undo"));

    log.clear();
    ax->undos = {ExpansionOutcome::failed("f")};
    EXPECT_EQ(undo(*router, {"AXReplace", "a", "b", 0, std::nullopt, {}}), ExpansionOutcome::failed("f"));
    EXPECT_THAT(log, ElementsAre("AXReplace undo"));
}

// An unknown name, an empty name, and a known strategy with no engine in this router all give the
// same "unknown strategy " message, and no engine is called.
TEST_F(RouterFixture, UndoOfUnknownStrategies)
{
    auto router = makeRouter({accessibility, keyEvents});
    EXPECT_EQ(undo(*router, {"NoOp", "a", "b", 0, std::nullopt, {}}),
              ExpansionOutcome::unsupported("unknown strategy NoOp"));
    EXPECT_EQ(undo(*router, {"", "a", "b", 0, std::nullopt, {}}), ExpansionOutcome::unsupported("unknown strategy "));
    // A known strategy the router has no engine for.
    EXPECT_EQ(undo(*router, {"Pasteboard", "a", "b", 0, std::nullopt, {}}),
              ExpansionOutcome::unsupported("unknown strategy Pasteboard"));
    EXPECT_TRUE(log.empty());
}

// only() builds a router holding just the key events engine. A 500-character text over the
// threshold would put the pasteboard first, but keys are all there is.
TEST(RouterFactoryTest, OnlyKeyEventsTypesWhateverTheOrder)
{
    core::ManualClock clock;
    core::ManualScheduler scheduler(clock);
    platform::FakeKeyInjector keys;
    platform::FakeClipboard clipboard;
    const EngineEnvironment environment{keys, clipboard, clock, scheduler};
    auto router = ExpansionRouter::only(keyEvents, environment);
    EXPECT_TRUE(router->hasEngine(keyEvents));
    EXPECT_FALSE(router->hasEngine(accessibility));
    std::optional<ExpansionResult> result;
    router->expand({"ab", std::string(500, 'x'), "", std::nullopt, 0, std::nullopt},
                   {{}, 400, InjectionPolicy::defaultKeyEventsFirst()}, [&](ExpansionResult r) { result = r; });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->strategy, "KeyEvents");
    // The first event has no pause, and 500 characters split evenly into 25 chunks of 20, so the
    // last chunk is also 20 long.
    EXPECT_EQ(keys.events.front().pause, std::chrono::microseconds(0)) << "one unpaced burst";
    EXPECT_EQ(keys.events.back().text.size(), 20u) << "standard chunks of 20";
}

// standard() builds all three engines, using the given engine for accessibility. Passing nullptr
// leaves accessibility out.
TEST(RouterFactoryTest, StandardHoldsAllThreeWithTheGivenAccessibilityEngine)
{
    core::ManualClock clock;
    core::ManualScheduler scheduler(clock);
    platform::FakeKeyInjector keys;
    platform::FakeClipboard clipboard;
    const EngineEnvironment environment{keys, clipboard, clock, scheduler};
    std::vector<std::string> log;
    auto router = ExpansionRouter::standard(environment, std::make_unique<ScriptedEngine>("AXReplace", log));
    for (const auto strategy : allStrategies) {
        EXPECT_TRUE(router->hasEngine(strategy));
    }
    std::optional<ExpansionResult> result;
    // With an empty key-events-first list and a one-character text, accessibility is asked first
    // and the scripted engine answers.
    router->expand({"ab", "x", "", std::nullopt, 0, std::nullopt}, {{}, 400, {}},
                   [&](ExpansionResult r) { result = r; });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->strategy, "AXReplace");
    EXPECT_FALSE(ExpansionRouter::standard(environment, nullptr)->hasEngine(accessibility));
}

// A long text in an application that never reads the paste: the user keeps
// what they typed until the key events engine types the text in its place.
TEST(RouterFactoryTest, APasteNobodyReadsEndsTypedByKeyEvents)
{
    core::ManualClock clock;
    core::ManualScheduler scheduler(clock);
    platform::FakeKeyInjector keys;
    platform::FakeClipboard clipboard;
    auto router = ExpansionRouter::standard({keys, clipboard, clock, scheduler}, nullptr);
    std::optional<ExpansionResult> result;
    const std::string text(400, 'x');
    router->expand({"ab", text, "", std::nullopt, 0, std::nullopt}, {{}, 400, {}},
                   [&](ExpansionResult r) { result = r; });
    EXPECT_FALSE(result) << "waiting for the paste to be read";
    scheduler.advance(std::chrono::seconds(2));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->strategy, "KeyEvents");
    EXPECT_TRUE(result->succeeded());
    EXPECT_EQ(result->reason(), "Pasteboard: paste not consumed within 1500 ms; the abbreviation was typed back");
    std::string typed;
    // Collects every typed chunk from the fake's script, dropping the five-character "text:"
    // prefix. The abbreviation "ab" must come before the text.
    for (const auto& line : keys.script()) {
        if (line.starts_with("text:")) {
            typed += line.substr(5);
        }
    }
    EXPECT_EQ(typed, "ab" + text) << "the abbreviation came back before the text went in";
}

// Pasting forced for the application, nobody reads the paste: the
// abbreviation typed back may still be on its way to the window, which
// accessibility would read without it (and replace the wrong characters):
// key events, queued behind it, put the text in.
TEST(RouterFactoryTest, AfterAPasteNobodyReadsKeyEventsGoBeforeAccessibility)
{
    // An override forces the pasteboard first for this application. After the paste goes unread,
    // key events are chosen over accessibility, so the scripted accessibility engine never logs a
    // call.
    core::ManualClock clock;
    core::ManualScheduler scheduler(clock);
    platform::FakeKeyInjector keys;
    platform::FakeClipboard clipboard;
    std::vector<std::string> log;
    auto router = ExpansionRouter::standard({keys, clipboard, clock, scheduler},
                                            std::make_unique<ScriptedEngine>("AXReplace", log));
    InjectionPolicy policy{{}, 400, {}};
    policy.overrides["org.example.editor"] = pasteboard;
    std::optional<ExpansionResult> result;
    router->expand({";ab", "Best regards", "", "org.example.editor", 0, std::nullopt}, policy,
                   [&](ExpansionResult r) { result = r; });
    scheduler.advance(std::chrono::seconds(2));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->strategy, "KeyEvents");
    EXPECT_TRUE(result->succeeded());
    EXPECT_TRUE(log.empty()) << "accessibility was tried first";
}
