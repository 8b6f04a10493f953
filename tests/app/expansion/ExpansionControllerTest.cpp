// SPDX-License-Identifier: GPL-3.0-or-later
// The expansion controller with fake engines, a fake listener and a manual
// clock: the gate's order, the pipeline's steps and early ends, near misses
// and undo.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "SnippetBuilder.h"
#include "TempDir.h"
#include "app/expansion/ExpansionController.h"
#include "core/ManualScheduler.h"
#include "core/SnippetStore.h"
#include "platform/fake/FakeActiveApp.h"
#include "platform/fake/FakeFocusedElement.h"
#include "platform/fake/FakeKeyInjector.h"
#include "platform/fake/FakeKeyTap.h"

using namespace typlark;
using namespace std::chrono_literals;
using app::ExpansionController;

namespace {

// Inserts (or answers as told) at once and remembers every request.
class FakeEngine final : public engine::ExpansionEngine {
public:
    std::string name() const override { return "AXReplace"; }
    bool canHandle(const std::optional<std::string>&) const override { return true; }
    void expand(const engine::ExpansionRequest& request, engine::OutcomeHandler done) override
    {
        requests.push_back(request);
        if (holds) {
            // Still checking what it inserted.
            pending.push_back(std::move(done));
            return;
        }
        done(outcome);
    }
    // Answers the oldest held expansion.
    void answer()
    {
        auto done = std::move(pending.front());
        pending.erase(pending.begin());
        done(outcome);
    }
    void undo(const engine::UndoRecord& record, engine::OutcomeHandler done) override
    {
        undone.push_back(record);
        done(undoOutcome);
    }
    std::vector<engine::ExpansionRequest> requests;
    std::vector<engine::UndoRecord> undone;
    engine::ExpansionOutcome outcome = engine::ExpansionOutcome::inserted(2);
    engine::ExpansionOutcome undoOutcome = engine::ExpansionOutcome::inserted(1);
    // Keeps the next requests waiting (still checking what they inserted)
    // until answer().
    bool holds = false;
    std::vector<engine::OutcomeHandler> pending;
};

matcher::Match tabMatch(const core::Uuid& id, std::string typed = ";sig")
{
    matcher::Match match;
    match.ruleID = id;
    match.typed = std::move(typed);
    match.charactersToDelete = 4;
    match.delimiter = "\t";
    match.swallowsKey = true;
    return match;
}

struct Fixture {
    // Removed with everything in it when the fixture goes.
    test::TempDir folder{"typlark-expansion"};
    std::filesystem::path root = folder.path();
    core::ManualClock clock;
    core::ManualScheduler scheduler{clock};
    core::SnippetStore store{core::StoreLayout(root), 500ms, scheduler, clock};
    core::FlightRecorder recorder{core::StoreLayout(root), 10'000'000, 3, {[this] { return clock.now(); }, {}}};
    platform::FakeKeyInjector keys;
    platform::FakeActiveApp activeApp;
    platform::FakeFocusedElementSource focus;
    platform::FakeKeyTap* listener = nullptr;
    FakeEngine* engine = nullptr;
    std::optional<std::string> secureHolder;
    bool accessibility = true;
    std::vector<std::string> hookCalls;
    ExpansionController::Hooks hooks;
    std::unique_ptr<ExpansionController> controller;
    core::Snippet sig = test::SnippetBuilder("sig", "Best regards,\nAda").label("Signature");
    core::SnippetGroup group;
    // Typlark's own process, as the controller is told it.
    static constexpr int ownProcessID = 4242;

    Fixture()
    {
        EXPECT_TRUE(store.load());
        group.id = core::Uuid::random();
        group.name = "Work";
        group.snippets.push_back(sig);
        store.add(group);
        activeApp.current = platform::AppIdentity{"org.example.editor", 42, "", "Editor", "Editor"};

        hooks.isAccessibilityGranted = [this] { return accessibility; };
        hooks.secureInputHolder = [this] { return secureHolder; };
        hooks.flash = [this] { hookCalls.push_back("flash"); };
        hooks.playSound = [this](const std::string& sound) { hookCalls.push_back("sound " + sound); };
        hooks.tapStarted = [this](bool running, platform::KeyTap::Mode mode) {
            hookCalls.push_back(std::string("started ") + (running ? "running " : "stopped ") + platform::toRaw(mode));
        };
    }

    ExpansionController& make()
    {
        auto tap = std::make_unique<platform::FakeKeyTap>();
        listener = tap.get();
        auto fake = std::make_unique<FakeEngine>();
        engine = fake.get();
        engine::ExpansionRouter::Engines engines;
        engines[engine::Strategy::accessibility] = std::move(fake);
        controller = std::make_unique<ExpansionController>(
            ExpansionController::Dependencies{store, recorder, clock, scheduler, activeApp, &focus, keys,
                                              std::move(tap),
                                              std::make_unique<engine::ExpansionRouter>(std::move(engines), clock),
                                              "com.fernquist.typlark", ownProcessID},
            hooks);
        return *controller;
    }

    // What the tap's thread handed to this one.
    void runPosted() { scheduler.runPending(); }

    void editSig(const std::function<void(core::Snippet&)>& edit)
    {
        auto snippet = *store.snippet(sig.id);
        edit(snippet);
        store.update(snippet, clock.now());
    }

    std::vector<nlohmann::json> expansions() { return recorder.entries(std::set{core::FlightKind::expansion}); }
};

} // namespace

TEST(ExpansionGateTest, EachSkipHasItsReasonInOrderAndTheKeyIsTypedBack)
{
    struct Case {
        const char* reason;
        std::function<void(Fixture&)> arrange;
    };
    const std::vector<Case> cases = {
        {"expansion is off",
         [](Fixture& f) {
             // Everything after it would refuse too: the first check decides.
             f.store.editSettings([](core::Settings& s) { s.expansionEnabled = false; });
             f.secureHolder = "pinentry";
             f.accessibility = false;
         }},
        {"pinentry has a password field open", [](Fixture& f) { f.secureHolder = "pinentry"; }},
        {"an app has a password field open", [](Fixture& f) { f.secureHolder = ""; }},
        {"the frontmost app could not be identified", [](Fixture& f) { f.activeApp.current.reset(); }},
        {"typing inside Typlark itself", [](Fixture& f) { f.activeApp.current->id = "com.fernquist.typlark"; }},
        // A window of ours whose class does not name the application id.
        {"typing inside Typlark itself",
         [](Fixture& f) {
             f.activeApp.current->id = "typlark";
             f.activeApp.current->pid = Fixture::ownProcessID;
         }},
        {"the frontmost app could not be identified", [](Fixture& f) { f.activeApp.current->id = ""; }},
        {"pinentry-gtk is on the never-expand list (a password or lock screen)",
         [](Fixture& f) { f.activeApp.current->id = "pinentry-gtk"; }},
        {"app is excluded",
         [](Fixture& f) { f.store.editSettings([](core::Settings& s) { s.excludedApps = {"org.example.editor"}; }); }},
        {"expansion is limited to other apps",
         [](Fixture& f) {
             f.store.editSettings([](core::Settings& s) {
                 s.appMode = core::AppMode::onlyThese;
                 s.includedApps = {"org.example.other"};
             });
         }},
        {"group Work is excluded in this app",
         [](Fixture& f) {
             auto group = *f.store.group(f.group.id);
             group.excludedApps = {"org.example.editor"};
             f.store.update(group);
             f.accessibility = false;
         }},
        {"Accessibility is not granted", [](Fixture& f) { f.accessibility = false; }},
        {"a secure text field has focus",
         [](Fixture& f) {
             platform::FakeFocusedElement field;
             field.field().secure = true;
             f.focus.set(field);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        Fixture f;
        auto& controller = f.make();
        c.arrange(f);
        controller.handle(tabMatch(f.sig.id), 0);
        EXPECT_TRUE(f.engine->requests.empty());
        EXPECT_EQ(f.keys.script(), (std::vector<std::string>{"Tab"}));
        EXPECT_EQ(controller.lastOutcome(), std::string("skipped: ") + c.reason);
        const auto entries = f.expansions();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0]["outcome"], "skipped");
        EXPECT_EQ(entries[0]["reason"], c.reason);
        EXPECT_EQ(entries[0]["strategy"], "none");
        EXPECT_EQ(entries[0]["abbreviationLength"], 4);
        EXPECT_EQ(entries[0]["expansionLength"], 0);
    }
}

// The user switched windows between the abbreviation and the run: nothing
// goes into the new window (no deletion, no snippet, no key typed back), and
// the keyboard is let go of.
TEST(ExpansionGateTest, AMatchWhoseWindowLostTheFocusInsertsNothingAnywhere)
{
    Fixture f;
    auto& controller = f.make();
    f.keys.focus = 0x600002;
    controller.handle(tabMatch(f.sig.id), 0, 0x400007);
    EXPECT_TRUE(f.engine->requests.empty());
    EXPECT_TRUE(f.keys.events.empty());
    EXPECT_EQ(controller.lastOutcome(),
              std::string("skipped: the focus left the window the abbreviation was typed in"));
    ASSERT_FALSE(f.listener->holds.empty());
    EXPECT_EQ(f.listener->holds.back().rfind("release after", 0), 0u);

    // Still in the window it was typed in: it goes in, and only there.
    f.keys.focus = 0x400007;
    controller.handle(tabMatch(f.sig.id), 0, 0x400007);
    ASSERT_EQ(f.engine->requests.size(), 1u);
    EXPECT_EQ(f.keys.expectedFocus, 0u) << "set for the run, cleared after it";
}

TEST(ExpansionGateTest, AKeyThatReachedTheApplicationIsNotTypedBack)
{
    Fixture f;
    auto& controller = f.make();
    f.store.editSettings([](core::Settings& s) { s.expansionEnabled = false; });
    auto match = tabMatch(f.sig.id);
    match.swallowsKey = false;
    controller.handle(match, 0);
    EXPECT_TRUE(f.keys.events.empty());
    // A space typed back goes as text.
    match = tabMatch(f.sig.id);
    match.delimiter = " ";
    controller.handle(match, 0);
    EXPECT_EQ(f.keys.script(), (std::vector<std::string>{"text: "}));
}

TEST(ExpansionGateTest, AMatchWhoseSnippetIsGoneRecordsNothingButGivesTheKeyBack)
{
    Fixture f;
    auto& controller = f.make();
    controller.handle(tabMatch(core::Uuid::random()), 0);
    EXPECT_TRUE(f.expansions().empty());
    EXPECT_EQ(f.keys.script(), (std::vector<std::string>{"Tab"}));
}

// A fast typist's next abbreviations arrive while the first is still being
// checked: they wait their turn, in order, and no Tab is typed back (in a
// GTK entry it would move the focus).
TEST(ExpansionGateTest, MatchesDuringAnExpansionWaitTheirTurnInOrder)
{
    Fixture f;
    auto& controller = f.make();
    f.engine->holds = true;
    controller.handle(tabMatch(f.sig.id, ";sig"), std::nullopt);
    ASSERT_TRUE(controller.expanding());
    controller.handle(tabMatch(f.sig.id, ";sig2"), std::nullopt);
    controller.handle(tabMatch(f.sig.id, ";sig3"), std::nullopt);
    f.runPosted();
    EXPECT_EQ(f.engine->requests.size(), 1u);
    EXPECT_TRUE(f.keys.events.empty());

    f.engine->answer();
    f.runPosted();
    ASSERT_EQ(f.engine->requests.size(), 2u);
    EXPECT_EQ(f.engine->requests[1].typedText, ";sig2");
    // The last one is refused when its turn comes: only then is its key
    // given back.
    f.secureHolder = "pinentry";
    f.engine->answer();
    f.runPosted();
    EXPECT_EQ(f.engine->requests.size(), 2u);
    EXPECT_EQ(f.keys.script(), (std::vector<std::string>{"Tab"}));
    EXPECT_FALSE(controller.expanding());

    std::vector<std::string> outcomes;
    for (const auto& entry : f.expansions()) {
        outcomes.push_back(entry["outcome"]);
    }
    EXPECT_EQ(outcomes, (std::vector<std::string>{"inserted", "inserted", "skipped"}));
    EXPECT_EQ(f.store.snippet(f.sig.id)->expansionCount(), 2);

    // With nothing in flight a match goes straight on.
    f.secureHolder.reset();
    controller.handle(tabMatch(f.sig.id, ";sig4"), std::nullopt);
    EXPECT_EQ(f.engine->requests.size(), 3u);
}

TEST(ExpansionPipelineTest, InsertsRecordsCountsArmsUndoAndGivesFeedback)
{
    Fixture f;
    f.store.editSettings([](core::Settings& s) {
        s.feedbackSound = "bell";
        s.feedbackIconFlash = true;
    });
    auto& controller = f.make();
    controller.start();
    auto match = tabMatch(f.sig.id);
    match.keepsDelimiter = false;
    controller.handle(match, std::nullopt);

    ASSERT_EQ(f.engine->requests.size(), 1u);
    const auto& request = f.engine->requests[0];
    EXPECT_EQ(request.typedText, ";sig");
    EXPECT_EQ(request.text, "Best regards,\nAda");
    EXPECT_EQ(request.trailing, "");
    EXPECT_EQ(request.targetAppID, "org.example.editor");
    EXPECT_TRUE(f.keys.events.empty());
    EXPECT_EQ(controller.lastOutcome(), "AXReplace inserted");
    EXPECT_FALSE(controller.lastProblem());
    EXPECT_FALSE(controller.expanding());
    EXPECT_EQ(f.store.snippet(f.sig.id)->expansionCount(), 1);
    ASSERT_TRUE(controller.undoRecord());
    EXPECT_TRUE(f.listener->undoHeld);
    EXPECT_EQ(f.hookCalls.back(), "flash");
    EXPECT_EQ(f.hookCalls[f.hookCalls.size() - 2], "sound bell");

    const auto entries = f.expansions();
    const auto& last = entries.back();
    EXPECT_EQ(last["outcome"], "inserted");
    EXPECT_EQ(last["strategy"], "AXReplace");
    EXPECT_EQ(last["expansionLength"], 17);
    EXPECT_EQ(last["snippetID"], f.sig.id.toString());
    EXPECT_EQ(f.recorder.state().expansions, 1);
}

// An include names a snippet by its abbreviation (with or without its
// group's prefix) or its label, in any case; the first in storage order wins.
TEST(ExpansionPipelineTest, IncludesFindTheFirstSnippetWithTheName)
{
    Fixture f;
    core::SnippetGroup home;
    home.id = core::Uuid::random();
    home.name = "Home";
    home.prefix = "h/";
    home.prefixMode = core::PrefixMode::custom;
    const auto snippet = [](std::string label, std::string abbreviation, std::string content) -> core::Snippet {
        return test::SnippetBuilder(std::move(abbreviation), std::move(content)).label(std::move(label));
    };
    home.snippets = {snippet("Address", "addr", "1 Main St"), snippet("sig", "other", "not the first"),
                     snippet("\xC3\x9C"
                             "ber",
                             "", "uber")};
    f.store.add(home);
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"sig", "Best regards,\nAda"},
        {"SIGNATURE", "Best regards,\nAda"},
        {"h/addr", "1 Main St"},
        {"ADDR", "1 Main St"},
        {"address", "1 Main St"},
        {"other", "not the first"},
        {"\xC3\xBC"
         "ber",
         "uber"},
        {"nothing", std::nullopt},
        {"h/", std::nullopt},
    };
    for (const auto& [name, content] : cases) {
        EXPECT_EQ(ExpansionController::includedContent(f.store, name), content) << name;
    }

    f.editSig([](core::Snippet& s) { s.content = "{snippet Address}!"; });
    auto& controller = f.make();
    controller.handle(tabMatch(f.sig.id), std::nullopt);
    ASSERT_EQ(f.engine->requests.size(), 1u);
    EXPECT_EQ(f.engine->requests[0].text, "1 Main St!");
}

// The gate's look at the focused element is handed on, so the application
// is asked once; a run that waits for a form looks again when it inserts.
TEST(ExpansionPipelineTest, TheGatesFocusedElementReachesTheEngineOnlyInTheSameTurn)
{
    Fixture f;
    f.focus.set(platform::FakeFocusedElement());
    std::optional<ExpansionController::FormValues> answer = ExpansionController::FormValues{};
    std::function<void(std::optional<ExpansionController::FormValues>)> formDone;
    f.hooks.askForm = [&](const core::Snippet&, std::vector<core::FormField>,
                          std::function<std::string(const ExpansionController::FormValues&)>,
                          std::function<void(std::optional<ExpansionController::FormValues>)> done,
                          auto) { formDone = std::move(done); };
    auto& controller = f.make();
    controller.handle(tabMatch(f.sig.id), std::nullopt);
    ASSERT_EQ(f.engine->requests.size(), 1u);
    EXPECT_NE(f.engine->requests[0].focused, nullptr);
    EXPECT_EQ(f.focus.requests(), 1);

    f.editSig([](core::Snippet& s) { s.content = "Dear {Name}"; });
    controller.handle(tabMatch(f.sig.id), std::nullopt);
    ASSERT_TRUE(formDone);
    formDone(answer);
    ASSERT_EQ(f.engine->requests.size(), 2u);
    EXPECT_EQ(f.engine->requests[1].focused, nullptr);
}

TEST(ExpansionPipelineTest, KeyPressesFollowTheTextThroughTheCaseTransform)
{
    Fixture f;
    f.editSig([](core::Snippet& s) { s.content = "dear{key tab}sir{key nosuchkey}"; });
    auto& controller = f.make();
    auto match = tabMatch(f.sig.id);
    match.keepsDelimiter = true;
    match.caseTransform = matcher::CaseTransform::uppercased;
    controller.handle(match, std::nullopt);

    ASSERT_EQ(f.engine->requests.size(), 1u);
    EXPECT_EQ(f.engine->requests[0].text, "DEAR");
    EXPECT_EQ(f.engine->requests[0].trailing, "") << "the trailing key comes after the key presses";
    EXPECT_EQ(f.keys.script(), (std::vector<std::string>{"Tab", "text:SIR", "text:\t"}));
    EXPECT_EQ(f.expansions().back()["expansionLength"], 8);
    EXPECT_FALSE(controller.undoRecord()) << "key presses cannot be undone";
}

TEST(ExpansionPipelineTest, ContentStartingWithAKeyInsertsNothingFirst)
{
    Fixture f;
    f.editSig([](core::Snippet& s) { s.content = "{key tab}x"; });
    auto& controller = f.make();
    controller.handle(tabMatch(f.sig.id), std::nullopt);
    EXPECT_EQ(f.engine->requests[0].text, "");
    EXPECT_EQ(f.keys.script(), (std::vector<std::string>{"Tab", "text:x"}));
}

// Every early end gives back the key that ended the abbreviation.
TEST(ExpansionPipelineTest, EarlyEndsAreRecordedAndGiveTheKeyBack)
{
    struct Case {
        const char* name;
        std::function<void(Fixture&)> arrange;
        const char* outcome;
        const char* reason;
        std::optional<std::string> problemPane;
    };
    const std::vector<Case> cases = {
        {"form cancelled",
         [](Fixture& f) {
             f.editSig([](core::Snippet& s) { s.content = "Hi {name}"; });
             f.hooks.askForm = [](const core::Snippet&, std::vector<core::FormField> fields, auto,
                                  std::function<void(std::optional<ExpansionController::FormValues>)> done, auto) {
                 EXPECT_EQ(fields.size(), 1u);
                 done(std::nullopt);
             };
         },
         "cancelled", "the form was closed", std::nullopt},
        {"no form available", [](Fixture& f) { f.editSig([](core::Snippet& s) { s.content = "Hi {name}"; }); },
         "cancelled", "the form was closed", std::nullopt},
        {"scripts off",
         [](Fixture& f) { f.editSig([](core::Snippet& s) { s.rare().script = core::SnippetScript{}; }); }, "skipped",
         "script snippets are off (Settings → Scripts & AI)", std::string("advanced")},
        {"script from another computer",
         [](Fixture& f) {
             f.store.editSettings([](core::Settings& s) { s.scriptsEnabled = true; });
             f.editSig([](core::Snippet& s) { s.rare().script = core::SnippetScript{}; });
             f.hooks.scriptHeld = [](const core::Snippet&) -> std::optional<std::string> {
                 return "This snippet's script changed on another computer; open it in the editor to allow it here.";
             };
             f.hooks.runScript = [](auto&&...) { ADD_FAILURE() << "a held script must not run"; };
         },
         "skipped", "the script arrived through sync and was not seen here", std::nullopt},
        {"script failed",
         [](Fixture& f) {
             f.store.editSettings([](core::Settings& s) { s.scriptsEnabled = true; });
             f.editSig([](core::Snippet& s) { s.rare().script = core::SnippetScript{}; });
             f.hooks.runScript = [](const core::SnippetScript&, const std::string&, const app::ScriptEnvironment&,
                                    std::function<void(ExpansionController::StepResult)> done) {
                 done(ExpansionController::StepResult(app::StepFailure{"exit status 2"}));
             };
         },
         "failed", "script: exit status 2", std::string("advanced")},
        {"AI failed",
         [](Fixture& f) {
             f.editSig([](core::Snippet& s) { s.rare().ai = core::AIRequest{}; });
             f.hooks.runAI = [](const core::AIRequest&, const std::string&,
                                std::function<void(ExpansionController::StepResult)> done) {
                 done(ExpansionController::StepResult(app::StepFailure{"no key"}));
             };
         },
         "failed", "AI: no key", std::string("advanced")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.arrange(f);
        auto& controller = f.make();
        controller.handle(tabMatch(f.sig.id), std::nullopt);
        EXPECT_TRUE(f.engine->requests.empty());
        EXPECT_EQ(f.keys.script(), (std::vector<std::string>{"Tab"}));
        EXPECT_EQ(controller.lastOutcome(), std::string(c.outcome) + ": " + c.reason);
        const auto last = f.expansions().back();
        EXPECT_EQ(last["outcome"], c.outcome);
        EXPECT_EQ(last["reason"], c.reason);
        EXPECT_EQ(last["expansionLength"], 0);
        EXPECT_EQ(f.store.snippet(f.sig.id)->expansionCount(), 0);
        EXPECT_EQ(controller.lastProblem() ? controller.lastProblem()->pane : std::nullopt, c.problemPane);
        EXPECT_FALSE(controller.expanding());
    }
}

// Form answers reach a script as environment variables, never as shell
// text; what the script prints goes in as plain text, not as a template.
TEST(ExpansionPipelineTest, FormValuesReachTheScriptAsVariablesAndItsOutputIsText)
{
    Fixture f;
    f.store.editSettings([](core::Settings& s) { s.scriptsEnabled = true; });
    f.editSig([](core::Snippet& s) {
        s.content = "Hi {name}";
        s.rare().script = core::SnippetScript{};
        s.rare().script->body = "echo {name}";
        s.rare().ai = core::AIRequest{}; // a script wins over an AI request
    });
    std::string ranBody;
    app::ScriptEnvironment ranValues;
    f.hooks.askForm = [](const core::Snippet&, std::vector<core::FormField>,
                         std::function<std::string(const ExpansionController::FormValues&)> render,
                         std::function<void(std::optional<ExpansionController::FormValues>)> done, auto) {
        ExpansionController::FormValues values{{{"name", "Ada; rm -rf ~"}}, {}};
        EXPECT_EQ(render(values), "Hi Ada; rm -rf ~");
        done(values);
    };
    f.hooks.runScript = [&](const core::SnippetScript&, const std::string& body, const app::ScriptEnvironment& values,
                            std::function<void(ExpansionController::StepResult)> done) {
        ranBody = body;
        ranValues = values;
        done(ExpansionController::StepResult(std::string("out {name} {clipboard}")));
    };
    f.hooks.runAI = [](auto&&...) { ADD_FAILURE() << "the AI request must not run"; };
    auto& controller = f.make();
    controller.handle(tabMatch(f.sig.id), std::nullopt);
    EXPECT_EQ(ranBody, "echo ${TYPLARK_VALUE_1}");
    EXPECT_EQ(ranValues, (app::ScriptEnvironment{{"TYPLARK_VALUE_1", "Ada; rm -rf ~"}}));
    ASSERT_EQ(f.engine->requests.size(), 1u);
    EXPECT_EQ(f.engine->requests[0].text, "out {name} {clipboard}");
}

TEST(ExpansionPipelineTest, AnAIAnswerIsInsertedAsText)
{
    Fixture f;
    f.editSig([](core::Snippet& s) {
        s.rare().ai = core::AIRequest{};
        s.rare().ai->instruction = "Summarise {clipboard}";
    });
    std::string sent;
    f.hooks.runAI = [&](const core::AIRequest&, const std::string& instruction,
                        std::function<void(ExpansionController::StepResult)> done) {
        sent = instruction;
        done(ExpansionController::StepResult(std::string("{key return}{date}")));
    };
    auto& controller = f.make();
    controller.handle(tabMatch(f.sig.id), std::nullopt);
    EXPECT_EQ(sent.rfind("Summarise ", 0), 0u);
    ASSERT_EQ(f.engine->requests.size(), 1u);
    EXPECT_EQ(f.engine->requests[0].text, "{key return}{date}");
}

TEST(ExpansionPipelineTest, AFailedInsertionIsAProblemWithoutCountOrUndo)
{
    Fixture f;
    auto& controller = f.make();
    f.engine->outcome = engine::ExpansionOutcome::failed("the field went away");
    controller.handle(tabMatch(f.sig.id), std::nullopt);
    EXPECT_EQ(controller.lastOutcome(), "AXReplace failed");
    ASSERT_TRUE(controller.lastProblem());
    EXPECT_EQ(controller.lastProblem()->message, "Signature did not go in");
    EXPECT_EQ(controller.lastProblem()->detail, "AXReplace: the field went away");
    EXPECT_EQ(f.store.snippet(f.sig.id)->expansionCount(), 0);
    EXPECT_FALSE(controller.undoRecord());
}

TEST(ExpansionUndoTest, UndoRunsOnceAndIsRecorded)
{
    Fixture f;
    auto& controller = f.make();
    controller.handle(tabMatch(f.sig.id), std::nullopt);
    controller.undo();
    controller.undo();
    ASSERT_EQ(f.engine->undone.size(), 1u);
    EXPECT_EQ(f.engine->undone[0].typedText, ";sig");
    const auto last = f.expansions().back();
    EXPECT_EQ(last["message"], "undo inserted via AXReplace");
    EXPECT_EQ(last["outcome"], "undo-inserted");
    EXPECT_EQ(last["expansionLength"], 17);
}

TEST(ExpansionUndoTest, TheWindowClosesAfterUndoSecondsWhateverTheSetting)
{
    struct Case {
        double seconds;
        std::chrono::milliseconds stillOpen;
        std::chrono::milliseconds closed;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {3, 2999ms, 1ms},
        {inf, 86'399'000ms, 1000ms},
        {1e300, 86'399'000ms, 1000ms},
        {std::numeric_limits<double>::quiet_NaN(), 0ms, 0ms},
        {-5, 0ms, 0ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        Fixture f;
        f.store.editSettings([&](core::Settings& s) { s.undoSeconds = c.seconds; });
        auto& controller = f.make();
        controller.handle(tabMatch(f.sig.id), std::nullopt);
        if (c.stillOpen > 0ms) {
            f.scheduler.advance(c.stillOpen);
            EXPECT_TRUE(controller.undoRecord());
        }
        f.scheduler.advance(c.closed);
        EXPECT_FALSE(controller.undoRecord());
    }
}

TEST(ExpansionUndoTest, ASecondInsertionKeepsItsOwnWindow)
{
    Fixture f;
    auto& controller = f.make();
    controller.handle(tabMatch(f.sig.id), std::nullopt);
    f.scheduler.advance(2000ms);
    controller.handle(tabMatch(f.sig.id), std::nullopt);
    f.scheduler.advance(1500ms); // the first window's end
    EXPECT_TRUE(controller.undoRecord());
    f.scheduler.advance(1500ms);
    EXPECT_FALSE(controller.undoRecord());
}

TEST(ExpansionNearMissTest, RecordedWithTheTypedTriggerAndPublishedWithTheResolvedOne)
{
    Fixture f;
    auto& controller = f.make();
    controller.handle(matcher::NearMiss{f.sig.id, ";SIG", " "});
    ASSERT_TRUE(controller.lastNearMiss());
    EXPECT_EQ(controller.lastNearMiss()->trigger, ";sig");
    EXPECT_EQ(controller.lastNearMiss()->key, "Space");
    EXPECT_EQ(controller.lastNearMiss()->label, "Signature");
    const auto last = f.expansions().back();
    EXPECT_EQ(last["outcome"], "near-miss");
    EXPECT_EQ(last["abbreviationLength"], 4);
    EXPECT_EQ(last["fires"], "Tab");

    Fixture off;
    auto& quiet = off.make();
    off.store.editSettings([](core::Settings& s) { s.expansionEnabled = false; });
    quiet.handle(matcher::NearMiss{off.sig.id, ";sig", " "});
    EXPECT_FALSE(quiet.lastNearMiss());
    EXPECT_TRUE(off.expansions().empty());
}

// Starting twice must not start a second listener (every key would be fed
// twice).
TEST(ExpansionControllerTest, StartsTheListenerOnceAndFollowsItsReport)
{
    Fixture f;
    auto& controller = f.make();
    controller.start();
    controller.start();
    EXPECT_EQ(f.listener->starts, 1);
    f.runPosted();
    EXPECT_TRUE(controller.tapRunning());
    EXPECT_EQ(controller.tapMode(), platform::KeyTap::Mode::active);
    EXPECT_EQ(f.hookCalls, (std::vector<std::string>{"started running active"}));
    f.recorder.flushState();
    EXPECT_TRUE(f.recorder.state().tapRunning);
    EXPECT_EQ(f.recorder.state().tapMode, "active");
    EXPECT_EQ(f.recorder.state().ruleCount, 2) << "the snippet and the inline search";
    EXPECT_EQ(f.expansions().front()["message"], "keystroke tap created (active) on thread fake");
}

TEST(ExpansionControllerTest, TypingThroughTheListenerExpands)
{
    Fixture f;
    auto& controller = f.make();
    controller.start();
    f.runPosted();
    const auto key = [&](std::string text, platform::KeySym sym) {
        platform::KeyEvent event;
        event.keysym = sym;
        event.text = std::move(text);
        return f.listener->key(event);
    };
    for (const char c : std::string(";sig")) {
        EXPECT_EQ(key(std::string(1, c), static_cast<unsigned char>(c)), platform::KeyDecision::pass);
    }
    EXPECT_EQ(key("\t", platform::keysym::tab), platform::KeyDecision::swallow);
    f.runPosted();
    ASSERT_EQ(f.engine->requests.size(), 1u);
    EXPECT_EQ(f.engine->requests[0].typedText, ";sig");
    EXPECT_EQ(f.engine->requests[0].text, "Best regards,\nAda");

    // Ctrl+Z inside the window undoes.
    platform::KeyEvent undo;
    undo.keysym = platform::keysym::z;
    undo.modifiers = platform::bits(platform::Modifier::control);
    undo.nanos = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(f.clock.uptime().time_since_epoch()).count());
    EXPECT_EQ(f.listener->key(undo), platform::KeyDecision::swallow);
    f.runPosted();
    EXPECT_EQ(f.engine->undone.size(), 1u);
}

// In Typlark's own windows the key that ends an abbreviation goes on at
// once, in its place among the user's keys (the Try It field expands there
// itself): the match is skipped and nothing is typed back after the keys
// typed meanwhile. Once focus is elsewhere it is swallowed and expands.
TEST(ExpansionControllerTest, InOurOwnWindowsTheExpansionKeyGoesOnAtOnce)
{
    Fixture f;
    bool ownFocus = true;
    core::Signal<bool> focusChanged;
    f.hooks.watchOwnFocus = [&](std::function<void(bool)> changed) {
        changed(ownFocus);
        return focusChanged.subscribe(std::move(changed));
    };
    auto& controller = f.make();
    controller.start();
    f.runPosted();
    const auto expandSig = [&] {
        for (const char c : std::string(";sig")) {
            platform::KeyEvent event;
            event.keysym = static_cast<unsigned char>(c);
            event.text = std::string(1, c);
            f.listener->key(event);
        }
        platform::KeyEvent tab;
        tab.keysym = platform::keysym::tab;
        tab.text = "\t";
        const auto decision = f.listener->key(tab);
        f.runPosted();
        return decision;
    };

    f.activeApp.current->pid = Fixture::ownProcessID;
    EXPECT_EQ(expandSig(), platform::KeyDecision::pass);
    EXPECT_TRUE(f.engine->requests.empty());
    EXPECT_TRUE(f.keys.events.empty()) << "nothing typed back";
    EXPECT_EQ(controller.lastOutcome(), std::string("skipped: typing inside Typlark itself"));

    focusChanged.publish(false);
    f.activeApp.current->pid = 42;
    EXPECT_EQ(expandSig(), platform::KeyDecision::swallow);
    ASSERT_EQ(f.engine->requests.size(), 1u);
    EXPECT_EQ(f.engine->requests[0].typedText, ";sig");
}

// A switch to an input method with modes inside the same window is heard
// at once: what was typed toward a trigger is forgotten and nothing
// expands while it composes; back on a plain layout typing expands again.
TEST(ExpansionControllerTest, AnInputMethodSwitchInsideOneWindowResetsTheMatcher)
{
    Fixture f;
    bool composing = false;
    core::Signal<> switched;
    f.hooks.inputMethodComposing = [&]() -> std::optional<bool> { return composing; };
    f.hooks.watchInputMethod = [&](std::function<void()> changed) { return switched.subscribe(std::move(changed)); };
    auto& controller = f.make();
    controller.start();
    f.runPosted();
    const auto type = [&](const std::string& text) {
        for (const char c : text) {
            platform::KeyEvent event;
            event.keysym = static_cast<unsigned char>(c);
            event.text = std::string(1, c);
            f.listener->key(event);
        }
    };
    const auto tab = [&] {
        platform::KeyEvent event;
        event.keysym = platform::keysym::tab;
        event.text = "\t";
        return f.listener->key(event);
    };

    type(";si");
    composing = true; // the user switches to an input method in the same window
    switched.publish();
    EXPECT_TRUE(f.recorder.state().imeActive);
    composing = false;
    switched.publish();
    EXPECT_FALSE(f.recorder.state().imeActive);
    type("g");
    EXPECT_EQ(tab(), platform::KeyDecision::pass) << "the half-typed trigger was kept across the switch";
    f.runPosted();
    EXPECT_TRUE(f.engine->requests.empty());

    // Switching between plain layouts keeps what was typed.
    type(";si");
    switched.publish();
    type("g");
    EXPECT_EQ(tab(), platform::KeyDecision::swallow);
    f.runPosted();
    EXPECT_EQ(f.engine->requests.size(), 1u);

    controller.stop();
    EXPECT_EQ(switched.listenerCount(), 0u);
}

// The user's keyboards are held from the match (the listener holds them
// before the key that fired goes on) and let go once, after the last key
// the run posts; a run that waits for a form, a script or an answer lets go
// while it waits and holds them again for the insertion (a form from the
// moment it is answered, as its focus goes back). A match that
// waits for the run in flight takes that run's hold over.
TEST(ExpansionControllerTest, TheKeyboardIsHeldFromTheMatchUntilTheRunsLastKey)
{
    const auto answerForm = [](Fixture& f) {
        f.editSig([](core::Snippet& s) { s.content = "Hi {name}"; });
        f.hooks.askForm = [](const core::Snippet&, std::vector<core::FormField>, auto,
                             std::function<void(std::optional<ExpansionController::FormValues>)> done, auto) {
            done(ExpansionController::FormValues{{{"name", "Ada"}}, {}});
        };
    };
    const auto script = [](bool succeeds) {
        return [succeeds](Fixture& f) {
            f.store.editSettings([](core::Settings& s) { s.scriptsEnabled = true; });
            f.editSig([](core::Snippet& s) { s.rare().script = core::SnippetScript{}; });
            f.hooks.runScript = [succeeds](const core::SnippetScript&, const std::string&,
                                           const app::ScriptEnvironment&,
                                           std::function<void(ExpansionController::StepResult)> done) {
                done(succeeds ? ExpansionController::StepResult(std::string("out"))
                              : ExpansionController::StepResult(app::StepFailure{"exit status 1"}));
            };
        };
    };
    struct Case {
        const char* name;
        std::function<void(Fixture&)> arrange;
        // Each hold and release, with the number of keys posted by then.
        std::vector<std::string> trail;
    };
    const std::vector<Case> cases = {
        {"inserted, then keys pressed",
         [](Fixture& f) { f.editSig([](core::Snippet& s) { s.content = "a{key tab}b"; }); },
         {"hold at 0", "release after 0 at 2"}},
        {"refused by the gate: the key typed back first",
         [](Fixture& f) { f.store.editSettings([](core::Settings& s) { s.expansionEnabled = false; }); },
         {"hold at 0", "release after 0 at 1"}},
        {"a form", answerForm, {"hold at 0", "release after 0 at 0", "hold at 0", "release after 0 at 0"}},
        {"a form answered, its values not yet handed over: held from the answer",
         [](Fixture& f) {
             f.editSig([](core::Snippet& s) { s.content = "Hi {name}"; });
             f.hooks.askForm = [](const core::Snippet&, std::vector<core::FormField>, auto, auto,
                                  std::function<void()> submitted) { submitted(); };
         },
         {"hold at 0", "release after 0 at 0", "hold at 0"}},
        {"a script", script(true), {"hold at 0", "release after 0 at 0", "hold at 0", "release after 0 at 0"}},
        {"a failed script: let go of once", script(false), {"hold at 0", "release after 0 at 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.arrange(f);
        auto& controller = f.make();
        std::vector<std::string> trail;
        f.listener->onHold = [&](const std::string& what) {
            trail.push_back(what + " at " + std::to_string(f.keys.events.size()));
        };
        controller.start();
        f.runPosted();
        for (const char c : std::string(";sig")) {
            platform::KeyEvent event;
            event.keysym = static_cast<unsigned char>(c);
            event.text = std::string(1, c);
            f.listener->key(event);
        }
        platform::KeyEvent tab;
        tab.keysym = platform::keysym::tab;
        tab.text = "\t";
        EXPECT_EQ(f.listener->key(tab), platform::KeyDecision::swallow);
        f.runPosted();
        EXPECT_EQ(trail, c.trail);
    }

    Fixture f;
    auto& controller = f.make();
    f.engine->holds = true;
    controller.handle(tabMatch(f.sig.id), std::nullopt);
    ASSERT_TRUE(controller.expanding());
    controller.handle(tabMatch(f.sig.id), std::nullopt);
    f.engine->answer();
    f.runPosted();
    EXPECT_TRUE(f.listener->holds.empty()) << "the waiting match's insertion still holds the keyboard";
    ASSERT_EQ(f.engine->requests.size(), 2u);
    f.engine->answer();
    EXPECT_EQ(f.listener->holds, std::vector<std::string>{"release after 0"});
    f.engine->holds = false;
    controller.undo();
    EXPECT_EQ(f.listener->holds, (std::vector<std::string>{"release after 0", "hold", "release after 0"}))
        << "an undo holds the keyboard while it goes in";
}

TEST(ExpansionControllerTest, RebuildHoldsTheExpansionKeysAndClearsStaleDuplicateTags)
{
    Fixture f;
    f.editSig([](core::Snippet& s) { s.rare().tags = {"x", "Duplicate", "y", "duplicate"}; });
    auto twin = f.sig;
    twin.id = core::Uuid::random();
    twin.abbreviation = "twin";
    twin.rare().tags = {"duplicate"};
    f.store.add(twin, f.group.id);
    auto clash = twin;
    clash.id = core::Uuid::random();
    f.store.add(clash, f.group.id);
    f.store.editSettings([](core::Settings& s) { s.inlineSearchTrigger = ";s"; });
    auto& controller = f.make();
    controller.rebuildMatcher();
    EXPECT_EQ(f.store.snippet(f.sig.id)->tags(), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(f.store.snippet(twin.id)->tags(), (std::vector<std::string>{"duplicate"}));
    EXPECT_EQ(f.recorder.entries(std::set{core::FlightKind::store}).size(), 1u);
    EXPECT_EQ(controller.conflicts().size(), 1u) << "the inline-search trigger clashes with nothing";
    EXPECT_NE(std::find(f.listener->held.begin(), f.listener->held.end(), "\t"), f.listener->held.end());
}

// A save after an expansion (its use count) or an edit elsewhere in the
// library must not make the listener forget the abbreviation being typed.
TEST(ExpansionControllerTest, AnAbbreviationTypedAcrossARebuildStillFires)
{
    struct Case {
        std::string name;
        std::function<void(Fixture&)> change;
    };
    const std::vector<Case> cases{
        {"use count saved", [](Fixture& f) { f.store.recordExpansion(f.sig.id, f.clock.now()); }},
        {"content edited", [](Fixture& f) { f.editSig([](core::Snippet& s) { s.content = "Cheers, Ada"; }); }},
        {"trigger added",
         [](Fixture& f) {
             auto other = f.sig;
             other.id = core::Uuid::random();
             other.abbreviation = "addr";
             f.store.add(other, f.group.id);
         }},
        {"inline-search trigger set",
         [](Fixture& f) { f.store.editSettings([](core::Settings& s) { s.inlineSearchTrigger = ";find"; }); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto& controller = f.make();
        controller.start();
        f.runPosted();
        const auto key = [&](std::string text, platform::KeySym sym) {
            platform::KeyEvent event;
            event.keysym = sym;
            event.text = std::move(text);
            return f.listener->key(event);
        };
        key(";", ';');
        key("s", 's');
        c.change(f);
        controller.rebuildMatcher();
        key("i", 'i');
        key("g", 'g');
        EXPECT_EQ(key("\t", platform::keysym::tab), platform::KeyDecision::swallow);
        f.runPosted();
        ASSERT_EQ(f.engine->requests.size(), 1u);
        EXPECT_EQ(f.engine->requests[0].typedText, ";sig");
    }
}

// A rebuild skipped after a use count was saved must not hide a change made
// after it.
TEST(ExpansionControllerTest, AnAbbreviationAddedAfterAUseCountWasSavedFires)
{
    Fixture f;
    auto& controller = f.make();
    controller.start();
    f.runPosted();
    f.store.recordExpansion(f.sig.id, f.clock.now());
    controller.rebuildMatcher();
    auto address = f.sig;
    address.id = core::Uuid::random();
    address.abbreviation = "addr";
    f.store.add(address, f.group.id);
    controller.rebuildMatcher();
    for (const auto& [text, sym] : std::vector<std::pair<std::string, platform::KeySym>>{
             {";", ';'}, {"a", 'a'}, {"d", 'd'}, {"d", 'd'}, {"r", 'r'}, {"\t", platform::keysym::tab}}) {
        platform::KeyEvent event;
        event.keysym = sym;
        event.text = text;
        f.listener->key(event);
    }
    f.runPosted();
    ASSERT_EQ(f.engine->requests.size(), 1u);
    EXPECT_EQ(f.engine->requests[0].typedText, ";addr");
}

// What is typed into a password field never reaches the suggestions, even
// when the field took the focus since the last look.
TEST(ExpansionControllerTest, PhrasesTypedWhileAFieldIsSecureAreDropped)
{
    Fixture f;
    std::vector<std::string> phrases;
    f.hooks.phrase = [&](const std::string& phrase) { phrases.push_back(phrase); };
    auto& controller = f.make();
    controller.start();
    controller.tap().setCapturing(true, 1);
    f.runPosted();
    const auto typeAll = [&](const std::string& text) {
        for (const char c : text) {
            platform::KeyEvent event;
            event.keysym = static_cast<unsigned char>(c);
            event.text = std::string(1, c);
            f.listener->key(event);
        }
        f.runPosted();
    };
    typeAll("hello there.");
    EXPECT_EQ(phrases, (std::vector<std::string>{"hello there"}));

    platform::FakeFocusedElement password;
    password.field().secure = true;
    f.focus.set(password);
    typeAll("hunter2.");
    f.scheduler.advance(500ms); // the next look tells the tap too
    typeAll("more secret.");
    f.secureHolder = ""; // the screen is locked
    f.focus.clear();
    typeAll("locked.");
    EXPECT_EQ(phrases, (std::vector<std::string>{"hello there"}));
}

// The look at the front application comes every half second: a phrase typed
// at once in the application just switched to is captured whole, and one
// typed across a switch is not captured at all.
TEST(ExpansionControllerTest, APhraseBelongsToTheApplicationItBeganIn)
{
    Fixture f;
    std::vector<std::string> phrases;
    f.hooks.phrase = [&](const std::string& phrase) { phrases.push_back(phrase); };
    auto& controller = f.make();
    controller.start();
    controller.tap().setCapturing(true, 1);
    f.runPosted();
    const auto typeAll = [&](const std::string& text) {
        for (const char c : text) {
            platform::KeyEvent event;
            event.keysym = static_cast<unsigned char>(c);
            event.text = std::string(1, c);
            f.listener->key(event);
            f.runPosted();
        }
    };
    f.activeApp.current->id = "org.example.mail";
    typeAll("Thanks for writing.");
    typeAll(" Half in mail");
    f.activeApp.current->id = "org.example.chat";
    typeAll(" and half");
    f.scheduler.advance(500ms); // the switch is seen in the middle of the phrase
    typeAll(" in chat. Then chat alone.");
    EXPECT_EQ(phrases, (std::vector<std::string>{"Thanks for writing", "Then chat alone"}));
}

TEST(ExpansionControllerTest, TheInlineSearchTriggerOpensThePaletteOrStaysAsTyped)
{
    {
        Fixture f; // no palette yet: nothing is erased
        auto& controller = f.make();
        matcher::Match match;
        match.ruleID = ExpansionController::inlineSearchRuleID();
        match.typed = ";;";
        controller.handle(match, 0);
        EXPECT_TRUE(f.engine->requests.empty());
        EXPECT_TRUE(f.recorder.entries().empty());
    }
    {
        Fixture f;
        std::vector<std::optional<platform::ScreenRect>> opened;
        f.hooks.showSearchPalette = [&](std::optional<platform::ScreenRect> caret) { opened.push_back(caret); };
        auto& controller = f.make();
        matcher::Match match;
        match.ruleID = ExpansionController::inlineSearchRuleID();
        match.typed = ";;";
        controller.handle(match, 0);
        ASSERT_EQ(f.engine->requests.size(), 1u);
        EXPECT_EQ(f.engine->requests[0].typedText, ";;");
        EXPECT_EQ(f.engine->requests[0].text, "");
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_FALSE(opened[0]);
        const auto windows = f.recorder.entries(std::set{core::FlightKind::window});
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(windows[0]["message"], "inline search opened at the caret (no caret bounds; centered)");
    }
}
