// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/expansion/KeystrokeTap.h"
#include "app/expansion/ScriptRunner.h"
#include "core/AIRequest.h"
#include "core/Clock.h"
#include "core/FlightRecorder.h"
#include "core/FormField.h"
#include "core/LifetimeGuard.h"
#include "core/Result.h"
#include "core/Scheduler.h"
#include "core/Signal.h"
#include "core/Snippet.h"
#include "core/SnippetGroup.h"
#include "core/SnippetScript.h"
#include "engine/ExpansionEngine.h"
#include "engine/ExpansionRouter.h"
#include "matcher/Conflict.h"
#include "matcher/ConflictCluster.h"
#include "matcher/MatchRule.h"
#include "platform/ActiveApp.h"
#include "platform/FocusedElement.h"
#include "platform/KeyInjector.h"
#include "platform/KeyTap.h"
#include "tokens/RenderContext.h"

namespace typlark::core {
class SnippetStore;
} // namespace typlark::core

namespace typlark::app {

// A problem worth showing the user, with the settings page to offer.
struct ExpansionProblem {
    std::string message;
    std::string detail;
    std::optional<std::string> pane;
    core::Date at{};
    bool operator==(const ExpansionProblem&) const = default;
};

// Why a script or an AI request gave no text: a short lower-case sentence.
struct StepFailure {
    std::string text;
    const std::string& message() const { return text; }
};

// The last trigger typed in full but ended by a key that does not fire it.
struct NearMissNote {
    std::string label;
    std::string trigger;
    std::string key;
    core::Date at{};
    bool operator==(const NearMissNote&) const = default;
};

// Turns what the keyboard listener matched into expansions: owns the tap and
// the router, rebuilds the matcher from the library, gates every match, runs
// the pipeline (form, script or AI request, rendering, case, insertion, key
// presses, use count, flight record, undo window, feedback), and handles near
// misses and undo. GUI thread only, except the tap's callbacks, which hop to
// the GUI thread through the scheduler's post().
class ExpansionController {
public:
    using FormValues = std::pair<std::map<std::string, std::string>, std::map<std::string, bool>>;
    // Text the script or the AI request produced, or its failure sentence.
    using StepResult = core::Result<std::string, StepFailure>;

    // What the controller needs of the rest of the application. Every hook
    // may be left empty: the comment says what an empty one means.
    struct Hooks {
        // Empty: granted.
        std::function<bool()> isAccessibilityGranted;
        // The holder's name while secure input is held (empty when it has
        // no name), none when it is not. Empty hook: never held.
        std::function<std::optional<std::string>()> secureInputHolder;
        // The tap reported its start (permission state, menu bar).
        std::function<void(bool running, platform::KeyTap::Mode mode)> tapStarted;
        // A captured phrase for the suggestion engine.
        std::function<void(const std::string& phrase)> phrase;
        // Feedback: the status item's flash and a sound theme sound by name.
        std::function<void()> flash;
        std::function<void(const std::string& sound)> playSound;
        // Opens the search palette under the caret (none: default place).
        std::function<void(std::optional<platform::ScreenRect> caret)> showSearchPalette;
        // The clipboard's text for the renderer.
        std::function<std::optional<std::string>()> clipboardText;
        // Whether an input method is composing (none: unknown, left as is).
        std::function<std::optional<bool>()> inputMethodComposing;
        // Calls back whenever the input method may have switched, for as
        // long as the subscription is kept. Empty: looked at only when the
        // active window changes.
        std::function<core::Subscription(std::function<void()> changed)> watchInputMethod;
        // Calls back with whether one of Typlark's own windows has the
        // keyboard focus, at once and on every change, for as long as the
        // subscription is kept. Empty: never (the key that ends an
        // abbreviation in our windows is then given back after the skip).
        std::function<core::Subscription(std::function<void(bool focused)> changed)> watchOwnFocus;
        // The fill-in form: calls done once with the values, or none when the
        // user cancelled. The render callback previews the snippet; submitted
        // runs the moment the user answers, before the focus goes back.
        std::function<void(const core::Snippet& snippet, std::vector<core::FormField> fields,
                           std::function<std::string(const FormValues&)> render,
                           std::function<void(std::optional<FormValues>)> done, std::function<void()> submitted)>
            askForm;
        // A script snippet's rendered body and the environment variables
        // that carry the outside text it refers to; done once with its output.
        std::function<void(const core::SnippetScript& script, const std::string& body, const ScriptEnvironment& values,
                           std::function<void(StepResult)> done)>
            runScript;
        // The sentence to end with when the snippet's script may not run
        // here yet (it arrived through sync and was not seen here); none
        // when it may. Empty hook: every script may run.
        std::function<std::optional<std::string>(const core::Snippet& snippet)> scriptHeld;
        // An AI snippet's rendered instruction; done once with the answer.
        std::function<void(const core::AIRequest& request, const std::string& instruction,
                           std::function<void(StepResult)> done)>
            runAI;
    };

    struct Dependencies {
        core::SnippetStore& store;
        core::FlightRecorder& recorder;
        const core::Clock& clock;
        core::Scheduler& scheduler;
        platform::ActiveApp& activeApp;
        // Null: no accessibility (no secure-field check, no caret bounds).
        platform::FocusedElementSource* focus = nullptr;
        // Types keys back and replays the content's key presses.
        platform::KeyInjector& keys;
        // The session's keyboard listener; null runs with none (tests).
        std::unique_ptr<platform::KeyTap> listener;
        std::unique_ptr<engine::ExpansionRouter> router;
        // Typlark's own application id.
        std::string ownAppID = "com.fernquist.typlark";
        // Typlark's own process (0: unknown): a window it owns is ours
        // whatever its class says.
        int ownProcessID = 0;
    };

    // What the gate hands the pipeline.
    struct PerformRequest {
        core::Snippet snippet;
        std::string typed;
        std::string trailing;
        std::vector<std::string> captures;
        std::map<std::string, std::string> namedCaptures;
        matcher::CaseTransform caseTransform = matcher::CaseTransform::none;
        std::optional<platform::AppIdentity> app;
        std::optional<std::uint64_t> tapNanos;
        // The window that had keyboard focus when the abbreviation was
        // matched: keys go only there (0: wherever focus is).
        std::uint64_t focusWindow = 0;
        // The key the tap swallowed, typed back when the run ends early.
        std::optional<std::string> swallowedKey;
        // The focused element the gate looked at, handed to the engines
        // while the run goes on in the same turn; dropped when it waits for
        // a form, a script or an AI answer (the focus may move meanwhile).
        std::shared_ptr<platform::FocusedElement> focused;
        // The user's keyboards are held for this run (from the match, or
        // from the insertion's start), until letKeyboardGo.
        bool keyboardHeld = false;
    };

    ExpansionController(Dependencies dependencies, Hooks hooks);
    ~ExpansionController();
    ExpansionController(const ExpansionController&) = delete;
    ExpansionController& operator=(const ExpansionController&) = delete;

    // Rebuilds the matcher, connects the tap and starts it. Once.
    void start();
    void stop();
    // Builds the matcher again when what it reads (triggers, timing, case,
    // expansion keys, prefixes) changed since the last build.
    void rebuildMatcher();
    // Starts a stopped tap, or remakes a listen-only one as active.
    void upgradeTapIfListening();

    KeystrokeTap& tap() { return m_tap; }
    // The application being typed in, asked now.
    std::optional<platform::AppIdentity> frontmostApp() { return m_activeApp.frontmost(); }
    // A password field has focus or the screen is locked: typing is not
    // for us to watch.
    bool typingIsPrivate() const { return secureNow(); }
    engine::ExpansionRouter& router() { return *m_router; }

    // Match handling (the gate), near misses and undo.
    // `focusAtKey`: the window that had keyboard focus when the listener
    // matched (0: unknown).
    void handle(const matcher::Match& match, std::optional<std::uint64_t> tapNanos, std::uint64_t focusAtKey = 0);
    void handle(const matcher::NearMiss& nearMiss);
    void undo();

    // The pipeline; done runs when the run is over (possibly at once).
    void perform(PerformRequest request, std::function<void()> done = {});
    // Inserts a chosen snippet where the caret is; done(true) when its use
    // count grew.
    void insert(const core::Snippet& snippet, std::function<void(bool)> done = {});
    void openInlineSearch(const std::string& typed, std::function<void()> done = {});

    // The fill-in fields the snippet's content needs.
    std::vector<core::FormField> fields(const core::Snippet& snippet, const std::vector<std::string>& captures,
                                        const std::map<std::string, std::string>& namedCaptures) const;
    tokens::RenderContext renderContext(const FormValues& values, const std::vector<std::string>& captures,
                                        const std::map<std::string, std::string>& namedCaptures) const;
    // The content an include names: a snippet's abbreviation with or
    // without its group's prefix, or its label, in any case.
    static std::optional<std::string> includedContent(const core::SnippetStore& store, const std::string& name);
    static std::vector<matcher::MatchRule> rules(const core::SnippetStore& store);
    static const core::Uuid& inlineSearchRuleID();
    static constexpr const char* duplicateTag = "duplicate";

    // Observable state; `changed` is published after any of it changes.
    bool tapRunning() const { return m_tapRunning; }
    platform::KeyTap::Mode tapMode() const { return m_tapMode; }
    const std::optional<std::string>& lastOutcome() const { return m_lastOutcome; }
    const std::optional<ExpansionProblem>& lastProblem() const { return m_lastProblem; }
    const std::optional<engine::UndoRecord>& undoRecord() const { return m_undoRecord; }
    bool expanding() const { return m_expanding; }
    const std::vector<matcher::Conflict>& conflicts() const { return m_conflicts; }
    const std::vector<matcher::ConflictCluster>& conflictClusters() const { return m_conflictClusters; }
    const std::optional<NearMissNote>& lastNearMiss() const { return m_lastNearMiss; }
    core::Signal<> changed;

    // The gate's answer for a match: the skip reason, or none to go on.
    // `focused`, when given, receives the focused element the gate looked
    // at (none when it looked at none).
    std::optional<std::string> gate(const core::Snippet& snippet, const core::SnippetGroup& group,
                                    const std::optional<platform::AppIdentity>& app,
                                    std::shared_ptr<platform::FocusedElement>* focused = nullptr) const;

private:
    struct Run;

    void tapStarted(bool running, platform::KeyTap::Mode mode);
    void updateIME();
    void updateFrontmost();
    // One of Typlark's own windows: by application id or by process.
    bool isOwn(const std::optional<platform::AppIdentity>& app) const;
    // Secure input is held or a password field has focus.
    bool secureNow() const;
    void clearStaleDuplicateTags();
    void typeBack(const std::optional<std::string>& key);
    // Lets the keyboards held for the run go, after what it posted; at the
    // end of a run (`runOver`) a waiting match takes the hold over.
    void letKeyboardGo(PerformRequest& request, bool runOver = false);
    void handOnKeyboard();
    // A match past the gate's wait for the one in flight.
    void handleNow(const matcher::Match& match, std::optional<std::uint64_t> tapNanos, std::uint64_t focusAtKey);
    // The run in flight is over: the matches that waited for it go on, in
    // the order they were typed.
    void expansionOver();
    void runWaiting();
    void endEarly(const std::shared_ptr<Run>& run, const std::string& outcome, const std::string& reason,
                  std::optional<ExpansionProblem> problem);
    void afterSteps(const std::shared_ptr<Run>& run, const std::string& rendered);
    void insertRendered(const std::shared_ptr<Run>& run);
    void armUndo(std::optional<engine::UndoRecord> record);
    void feedback();
    engine::InjectionPolicy policy(const std::optional<std::string>& appID) const;
    void toMain(std::function<void()> work);
    template <typename T> void assign(T& member, T value);

    core::SnippetStore& m_store;
    core::FlightRecorder& m_recorder;
    const core::Clock& m_clock;
    core::Scheduler& m_scheduler;
    platform::ActiveApp& m_activeApp;
    // The application the phrase being captured began in.
    std::optional<std::string> m_phraseApp;
    platform::FocusedElementSource* m_focus;
    platform::KeyInjector& m_keys;
    std::unique_ptr<platform::KeyTap> m_listener;
    std::unique_ptr<engine::ExpansionRouter> m_router;
    std::string m_ownAppID;
    int m_ownProcessID;
    Hooks m_hooks;
    KeystrokeTap m_tap;

    bool m_started = false;
    bool m_tapRunning = false;
    platform::KeyTap::Mode m_tapMode = platform::KeyTap::Mode::listen;
    std::optional<std::string> m_lastOutcome;
    std::optional<ExpansionProblem> m_lastProblem;
    std::optional<engine::UndoRecord> m_undoRecord;
    core::TaskHandle m_undoTask;
    core::Subscription m_frontmostChanged;
    core::Subscription m_inputMethodChanged;
    core::Subscription m_ownFocusChanged;
    bool m_expanding = false;
    // Matches typed while another expansion was in flight (a fast typist's
    // next abbreviation while the last one is still being checked).
    struct WaitingMatch {
        matcher::Match match;
        std::optional<std::uint64_t> tapNanos;
        std::uint64_t focusAtKey = 0;
    };
    std::deque<WaitingMatch> m_waiting;
    std::vector<matcher::Conflict> m_conflicts;
    std::vector<matcher::ConflictCluster> m_conflictClusters;
    // What the installed matcher was built from (rules and expansion keys),
    // so a save that changed none of it (a use count) rebuilds nothing.
    std::optional<std::size_t> m_matcherFingerprint;
    // The store's edit generation the matcher was last checked against.
    std::optional<std::uint64_t> m_matcherGeneration;
    std::optional<NearMissNote> m_lastNearMiss;
    // Application ids found to be Electron or Chromium shells, for the life
    // of the process.
    std::map<std::string, bool> m_chromiumShells;
    // Revoked on destruction so late callbacks do nothing.
    core::LifetimeGuard m_guard;
};

} // namespace typlark::app
