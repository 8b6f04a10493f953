// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/expansion/ExpansionController.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

#include "core/ExpansionGuard.h"
#include "core/SnippetStore.h"
#include "core/TriggerResolver.h"
#include "core/Unicode.h"
#include "engine/NamedKey.h"
#include "matcher/TriggerMatcher.h"
#include "platform/FreedMemory.h"
#include "tokens/FillInFields.h"
#include "tokens/TokenRenderer.h"

namespace typlark::app {

namespace {

using Mode = platform::KeyTap::Mode;

// The delay between replayed key presses and typed chunks.
constexpr std::uint32_t replayDelayMicros = 1000;
constexpr int replayChunk = 20;

std::size_t characters(std::string_view text)
{
    return core::unicode::graphemeCount(text);
}

matcher::TimingRule timingRule(core::ExpansionTiming timing)
{
    switch (timing) {
    case core::ExpansionTiming::immediately:
        return matcher::TimingRule::immediate;
    case core::ExpansionTiming::delimiter:
        return matcher::TimingRule::atDelimiterKeep;
    case core::ExpansionTiming::dropDelimiter:
        return matcher::TimingRule::atDelimiterDrop;
    }
    return matcher::TimingRule::atDelimiterKeep;
}

matcher::CaseRule caseRule(core::CaseMode mode)
{
    switch (mode) {
    case core::CaseMode::sensitive:
        return matcher::CaseRule::sensitive;
    case core::CaseMode::ignore:
        return matcher::CaseRule::ignore;
    case core::CaseMode::adapt:
        return matcher::CaseRule::adapt;
    }
    return matcher::CaseRule::sensitive;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return core::unicode::lowercased(a) == core::unicode::lowercased(b);
}

std::optional<std::string> appID(const std::optional<platform::AppIdentity>& app)
{
    if (!app) {
        return std::nullopt;
    }
    return app->id;
}

std::size_t matcherFingerprint(const std::vector<matcher::MatchRule>& rules, const matcher::CharacterSet& terminators)
{
    std::size_t seed = rules.size();
    const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    for (const auto& rule : rules) {
        mix(std::hash<matcher::MatchRule>{}(rule));
    }
    mix(terminators.size());
    for (const auto& key : terminators) {
        mix(std::hash<std::string>{}(key));
    }
    return seed;
}

} // namespace

// One pipeline run, kept alive by the callbacks of its steps.
struct ExpansionController::Run {
    PerformRequest request;
    FormValues values;
    tokens::Rendered rendered;
    std::function<void()> done;
};

void ExpansionController::letKeyboardGo(PerformRequest& request, bool runOver)
{
    if (!std::exchange(request.keyboardHeld, false)) {
        return;
    }
    if (runOver) {
        handOnKeyboard();
    } else {
        m_tap.releaseKeyboard(m_keys.lastMark());
    }
}

void ExpansionController::handOnKeyboard()
{
    // A match waiting for this run takes the hold over: what the user typed
    // meanwhile waits for its insertion too. Otherwise it goes on behind
    // the last key this run posted.
    if (m_waiting.empty()) {
        m_tap.releaseKeyboard(m_keys.lastMark());
    }
}

template <typename T> void ExpansionController::assign(T& member, T value)
{
    if (!(member == value)) {
        member = std::move(value);
        changed.publish();
    }
}

const core::Uuid& ExpansionController::inlineSearchRuleID()
{
    static const core::Uuid id = *core::Uuid::fromString("5E4A0C1E-7E1D-4C7A-9F3B-1A2B3C4D5E6F");
    return id;
}

ExpansionController::ExpansionController(Dependencies dependencies, Hooks hooks)
    : m_store(dependencies.store)
    , m_recorder(dependencies.recorder)
    , m_clock(dependencies.clock)
    , m_scheduler(dependencies.scheduler)
    , m_activeApp(dependencies.activeApp)
    , m_focus(dependencies.focus)
    , m_keys(dependencies.keys)
    , m_listener(std::move(dependencies.listener))
    , m_router(std::move(dependencies.router))
    , m_ownAppID(std::move(dependencies.ownAppID))
    , m_ownProcessID(dependencies.ownProcessID)
    , m_hooks(std::move(hooks))
    , m_tap(m_listener.get(), [this] {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(m_clock.uptime().time_since_epoch()).count());
    })
{
}

ExpansionController::~ExpansionController()
{
    m_guard.revoke();
    m_undoTask.cancel();
    m_frontmostChanged.reset();
    m_inputMethodChanged.reset();
    m_ownFocusChanged.reset();
    m_tap.stop();
}

void ExpansionController::toMain(std::function<void()> work)
{
    m_scheduler.post(m_guard.wrap(std::move(work)));
}

void ExpansionController::start()
{
    // Once: a second start must never install a second set of callbacks.
    if (m_started) {
        return;
    }
    m_started = true;
    rebuildMatcher();

    m_tap.onStatus = [this](std::string line) {
        toMain([this, line = std::move(line)] { m_recorder.record(core::FlightKind::expansion, line); });
    };
    m_tap.onStarted = [this](bool running, Mode mode) { toMain([=, this] { tapStarted(running, mode); }); };
    m_tap.onMatch = [this](matcher::Match match, std::uint64_t nanos, std::uint64_t focus) {
        toMain([this, match = std::move(match), nanos, focus] { handle(match, nanos, focus); });
    };
    m_tap.onNearMiss = [this](matcher::NearMiss miss) { toMain([this, miss = std::move(miss)] { handle(miss); }); };
    m_tap.onPhrase = [this](std::string phrase) {
        toMain([this, phrase = std::move(phrase)] {
            // The tap hears of a password field or a lock only when the
            // active window changes: look again before the phrase goes
            // anywhere.
            if (!m_hooks.phrase || secureNow()) {
                return;
            }
            // Typed partly in the application the user has just left: the
            // switch may not have been heard yet, so look now.
            const auto app = m_activeApp.frontmost();
            if ((app ? std::optional<std::string>(app->id) : std::nullopt) != m_phraseApp) {
                return;
            }
            m_hooks.phrase(phrase);
        });
    };
    m_tap.onPhraseStarted = [this] {
        toMain([this] {
            // A phrase begun right after a switch the poll has not seen yet
            // belongs to the application in front now, and stays whole.
            const auto app = m_activeApp.frontmost();
            m_phraseApp = app ? std::optional<std::string>(app->id) : std::nullopt;
        });
    };
    m_tap.onUndo = [this] { toMain([this] { undo(); }); };

    // The frontmost application, the input method and a secure focus are
    // looked at again when the active window changes, never on a timer: an
    // idle desktop wakes nothing here.
    m_frontmostChanged = m_activeApp.changed.subscribe([this] {
        updateIME();
        updateFrontmost();
    });
    // A switch of input method inside one window is heard as it happens.
    if (m_hooks.watchInputMethod) {
        m_inputMethodChanged = m_hooks.watchInputMethod([this] { updateIME(); });
    }
    // In our own windows the key that ends an abbreviation goes on at once,
    // in its place among the user's keys: the window gets it (the Try It
    // field expands there itself), and the gate skips the match. Swallowed
    // and typed back after the skip, it came after keys typed meanwhile,
    // or not at all. Told by the toolkit's own focus events, not by the
    // active-window poll.
    if (m_hooks.watchOwnFocus) {
        m_ownFocusChanged = m_hooks.watchOwnFocus([this](bool focused) { m_tap.setSelfIsFrontmost(focused); });
    }
    updateIME();
    updateFrontmost();
    m_tap.start();
}

void ExpansionController::stop()
{
    m_frontmostChanged.reset();
    m_inputMethodChanged.reset();
    m_ownFocusChanged.reset();
    m_tap.stop();
}

void ExpansionController::updateIME()
{
    if (m_hooks.inputMethodComposing) {
        if (const auto composing = m_hooks.inputMethodComposing()) {
            m_tap.setIMEActive(*composing);
            m_recorder.update([&](core::DiagnosticState& state) { state.imeActive = *composing; });
        }
    }
}

bool ExpansionController::secureNow() const
{
    if (m_hooks.secureInputHolder && m_hooks.secureInputHolder().has_value()) {
        return true;
    }
    if (m_focus) {
        if (const auto element = m_focus->current()) {
            return element->isSecure();
        }
    }
    return false;
}

bool ExpansionController::isOwn(const std::optional<platform::AppIdentity>& app) const
{
    return app && (app->id == m_ownAppID || (m_ownProcessID != 0 && app->pid == m_ownProcessID));
}

void ExpansionController::updateFrontmost()
{
    const auto app = m_activeApp.frontmost();
    // The listener is not told from here when one of our windows is
    // frontmost: this answer is up to a poll old, and an expansion key let
    // through on a stale one reaches the application the user has just
    // switched to, which then loses one character too many (the toolkit's
    // focus events tell it, see watchOwnFocus).
    // A phrase never crosses an application switch.
    const std::optional<std::string> appID = app ? std::optional<std::string>(app->id) : std::nullopt;
    if (appID != m_phraseApp) {
        m_tap.dropPhrase();
        m_phraseApp = appID;
    }
    m_tap.setSecureFocus(secureNow());
}

void ExpansionController::tapStarted(bool running, Mode mode)
{
    assign(m_tapRunning, running);
    assign(m_tapMode, mode);
    m_recorder.update([&](core::DiagnosticState& state) {
        state.tapRunning = running;
        state.tapMode = running ? platform::toRaw(mode) : "";
    });
    if (m_hooks.tapStarted) {
        m_hooks.tapStarted(running, mode);
    }
}

void ExpansionController::upgradeTapIfListening()
{
    if (!m_tap.isRunning()) {
        m_tap.start();
        return;
    }
    if (m_tapMode != Mode::listen) {
        return;
    }
    m_recorder.record(core::FlightKind::expansion, "Accessibility granted: remaking the listen-only tap as active");
    // stop() waits for the listener thread, so the new one starts clean.
    m_tap.stop();
    m_tap.start();
}

// -- Matcher -------------------------------------------------------------------

std::vector<matcher::MatchRule> ExpansionController::rules(const core::SnippetStore& store)
{
    const core::TriggerResolver resolver(store.settings());
    std::vector<matcher::MatchRule> rules;
    // One more for the inline search's rule.
    rules.reserve(store.snippetCount() + 1);
    for (const auto& group : store.groups()) {
        for (const auto& snippet : group.snippets) {
            if (snippet.abbreviation.empty()) {
                continue;
            }
            matcher::MatchRule rule;
            rule.id = snippet.id;
            rule.trigger = resolver.trigger(snippet, group);
            rule.timing = timingRule(snippet.timing.value_or(group.timing));
            rule.caseRule = caseRule(snippet.caseMode.value_or(group.caseMode));
            rule.isRegex = snippet.isRegex;
            rule.terminators = resolver.terminatorsFor(snippet, group);
            rules.push_back(std::move(rule));
        }
    }
    return rules;
}

void ExpansionController::rebuildMatcher()
{
    // A save after an expansion (its use count) changes nothing the matcher
    // reads: working out every rule of a large library again only to find
    // that cost time and left the memory of a second set of rules behind.
    const auto generation = m_store.editGeneration();
    if (generation == m_matcherGeneration) {
        return;
    }
    m_matcherGeneration = generation;
    auto all = rules(m_store);
    const auto& settings = m_store.settings();
    if (!settings.inlineSearchTrigger.empty()) {
        matcher::MatchRule rule;
        rule.id = inlineSearchRuleID();
        rule.trigger = settings.inlineSearchTrigger;
        rule.timing = matcher::TimingRule::immediate;
        rule.caseRule = matcher::CaseRule::sensitive;
        all.push_back(std::move(rule));
    }
    const auto terminators = settings.effectiveTerminators();
    const auto fingerprint = matcherFingerprint(all, terminators);
    if (fingerprint == m_matcherFingerprint) {
        // Nothing the matcher reads changed (a use count was saved): keep it
        // and the buffer of what the user is typing.
        clearStaleDuplicateTags();
        return;
    }
    m_matcherFingerprint = fingerprint;

    const auto& inlineID = inlineSearchRuleID();
    auto conflicts = matcher::TriggerMatcher::conflicts(all);
    auto clusters = matcher::TriggerMatcher::clusters(all, conflicts);
    std::erase_if(conflicts, [&](const matcher::Conflict& conflict) {
        const auto ids = conflict.ruleIDs();
        return ids[0] == inlineID || ids[1] == inlineID;
    });
    std::erase_if(clusters, [&](const matcher::ConflictCluster& cluster) {
        return std::find(cluster.members.begin(), cluster.members.end(), inlineID) != cluster.members.end();
    });
    assign(m_conflicts, std::move(conflicts));
    assign(m_conflictClusters, std::move(clusters));
    clearStaleDuplicateTags();

    const auto count = static_cast<std::int64_t>(all.size());
    // Most rules fire on the library's own keys: those leave the set to the
    // matcher (no set means its delimiters) instead of holding a copy each.
    for (auto& rule : all) {
        if (rule.terminators == terminators) {
            rule.terminators.reset();
        }
    }
    auto matcher = std::make_unique<matcher::TriggerMatcher>(std::move(all), terminators);
    const auto& held = matcher->anyTerminator();
    m_tap.setHeldCharacters(std::vector<std::string>(held.begin(), held.end()));
    m_tap.setMatcher(std::move(matcher));
    m_recorder.update([count](core::DiagnosticState& state) { state.ruleCount = count; });
    // The old matcher and the rules worked out on the way are gone (at the
    // first build: also what reading the library left).
    platform::releaseFreedMemory();
}

void ExpansionController::clearStaleDuplicateTags()
{
    std::set<core::Uuid> clashing;
    for (const auto& conflict : m_conflicts) {
        for (const auto& id : conflict.ruleIDs()) {
            clashing.insert(id);
        }
    }
    std::vector<core::Snippet> stale;
    for (const auto& group : m_store.groups()) {
        for (const auto& snippet : group.snippets) {
            const bool tagged = std::any_of(snippet.tags().begin(), snippet.tags().end(), [](const std::string& tag) {
                return equalsIgnoringCase(tag, duplicateTag);
            });
            if (tagged && !clashing.contains(snippet.id)) {
                stale.push_back(snippet);
            }
        }
    }
    for (auto& snippet : stale) {
        auto tags = snippet.tags().get();
        std::erase_if(tags, [](const std::string& tag) { return equalsIgnoringCase(tag, duplicateTag); });
        snippet.rare().tags = std::move(tags);
        const auto label = snippet.displayLabel();
        m_store.update(std::move(snippet), m_clock.now());
        m_recorder.record(core::FlightKind::store,
                          "cleared a stale duplicate tag: " + label + " no longer shares a trigger");
    }
}

// -- The gate -------------------------------------------------------------------

std::optional<std::string> ExpansionController::gate(const core::Snippet&, const core::SnippetGroup& group,
                                                     const std::optional<platform::AppIdentity>& app,
                                                     std::shared_ptr<platform::FocusedElement>* focused) const
{
    const auto& settings = m_store.settings();
    if (!settings.expansionEnabled) {
        return "expansion is off";
    }
    if (m_expanding) {
        return "another expansion is in flight";
    }
    if (m_hooks.secureInputHolder) {
        if (const auto holder = m_hooks.secureInputHolder()) {
            return (holder->empty() ? std::string("an app") : *holder) + " has a password field open";
        }
    }
    if (!app) {
        return core::ExpansionGuard::refusal(std::nullopt);
    }
    const std::string& id = app->id;
    if (isOwn(app)) {
        return "typing inside Typlark itself";
    }
    if (id.empty() || core::ExpansionGuard::isForbidden(id)) {
        return core::ExpansionGuard::refusal(std::optional<std::string_view>(id));
    }
    if (!settings.expandsIn(id)) {
        return settings.appMode == core::AppMode::onlyThese ? "expansion is limited to other apps" : "app is excluded";
    }
    if (std::find(group.excludedApps.begin(), group.excludedApps.end(), id) != group.excludedApps.end()) {
        return "group " + group.name + " is excluded in this app";
    }
    if (m_hooks.isAccessibilityGranted && !m_hooks.isAccessibilityGranted()) {
        return "Accessibility is not granted";
    }
    if (m_focus) {
        // A lookup asks the application several questions: the engine that
        // edits the element reuses this one.
        std::shared_ptr<platform::FocusedElement> element = m_focus->current();
        if (element && element->isSecure()) {
            return "a secure text field has focus";
        }
        if (focused) {
            *focused = std::move(element);
        }
    }
    return std::nullopt;
}

void ExpansionController::typeBack(const std::optional<std::string>& key)
{
    // The run is over: what is typed from now on is not ahead of it (unless
    // it is ahead of a match still waiting).
    if (m_waiting.empty()) {
        m_tap.closeTypingAhead();
    }
    if (!key || key->empty()) {
        return;
    }
    if (*key == "\t") {
        (void)m_keys.pressKey(platform::keysym::tab, 0, std::chrono::microseconds(0));
    } else if (*key == "\r" || *key == "\n" || *key == "\r\n") {
        (void)m_keys.pressKey(platform::keysym::returnKey, 0, std::chrono::microseconds(0));
    } else {
        (void)m_keys.typeText(*key, std::chrono::microseconds(0));
    }
    m_keys.endBurst();
}

void ExpansionController::handle(const matcher::Match& match, std::optional<std::uint64_t> tapNanos,
                                 std::uint64_t focusAtKey)
{
    // A fast typist's next abbreviation can come while the last one is
    // still going in or being checked: it waits its turn instead of being
    // skipped (its swallowed Tab typed back would move the focus on).
    if (m_expanding || !m_waiting.empty()) {
        m_waiting.push_back({match, tapNanos, focusAtKey});
        return;
    }
    handleNow(match, tapNanos, focusAtKey);
}

void ExpansionController::expansionOver()
{
    assign(m_expanding, false);
    if (!m_waiting.empty()) {
        // After the run that ended has finished its own bookkeeping.
        toMain([this] { runWaiting(); });
    }
}

void ExpansionController::runWaiting()
{
    while (!m_expanding && !m_waiting.empty()) {
        auto waiting = std::move(m_waiting.front());
        m_waiting.pop_front();
        handleNow(waiting.match, waiting.tapNanos, waiting.focusAtKey);
    }
}

void ExpansionController::handleNow(const matcher::Match& match, std::optional<std::uint64_t> tapNanos,
                                    std::uint64_t focusAtKey)
{
    const std::optional<std::string> swallowed = match.swallowsKey && match.delimiter
        ? std::optional<std::string>(*match.delimiter)
        : std::nullopt;
    if (match.ruleID == inlineSearchRuleID()) {
        openInlineSearch(match.typed);
        return;
    }
    const auto snippet = m_store.snippet(match.ruleID);
    const auto group = m_store.groupContaining(match.ruleID);
    if (!snippet || !group) {
        // The library changed under the match: give the key back all the same.
        typeBack(swallowed);
        m_tap.releaseKeyboard(m_keys.lastMark());
        return;
    }
    // The user moved on to another window before this run began: nothing
    // goes in there, not even the swallowed key.
    const auto focusNow = m_keys.focusedWindow();
    const bool focusLeft = focusAtKey != 0 && focusNow != 0 && focusNow != focusAtKey;
    const auto app = m_activeApp.frontmost();
    std::shared_ptr<platform::FocusedElement> focused;
    const auto reason = focusLeft
        ? std::optional<std::string>("the focus left the window the abbreviation was typed in")
        : gate(*snippet, *group, app, &focused);
    if (reason) {
        typeBack(focusLeft ? std::nullopt : swallowed);
        m_tap.releaseKeyboard(m_keys.lastMark());
        core::FlightRecorder::Expansion record;
        record.snippetID = snippet->id;
        record.label = snippet->label;
        record.abbreviationLength = static_cast<std::int64_t>(characters(match.typed));
        if (!focusLeft) {
            record.app = appID(app);
        }
        record.strategy = "none";
        record.outcome = "skipped";
        record.reason = *reason;
        m_recorder.expansion(record);
        assign(m_lastOutcome, std::optional<std::string>("skipped: " + *reason));
        return;
    }
    PerformRequest request;
    request.snippet = *snippet;
    request.typed = match.typed;
    if (!match.swallowsKey && match.delimiter) {
        request.typed += *match.delimiter;
    }
    request.trailing = match.keepsDelimiter && match.delimiter ? *match.delimiter : std::string();
    request.captures = match.captures;
    request.namedCaptures = match.namedCaptures;
    request.caseTransform = match.caseTransform;
    request.app = app;
    request.tapNanos = tapNanos;
    request.focusWindow = focusAtKey != 0 ? focusAtKey : focusNow;
    request.swallowedKey = swallowed;
    request.focused = std::move(focused);
    request.keyboardHeld = true;
    perform(std::move(request));
}

void ExpansionController::handle(const matcher::NearMiss& nearMiss)
{
    const auto& settings = m_store.settings();
    if (!settings.expansionEnabled) {
        return;
    }
    const auto snippet = m_store.snippet(nearMiss.ruleID);
    const auto group = m_store.groupContaining(nearMiss.ruleID);
    if (!snippet || !group) {
        return;
    }
    const auto key = core::Terminators::nameOf(nearMiss.key);
    const auto fires = snippet->terminators().value_or(group->terminators.value_or(settings.terminators)).word();
    const auto trigger = core::TriggerResolver(settings).trigger(*snippet, *group);
    assign(m_lastNearMiss,
           std::optional<NearMissNote>(NearMissNote{snippet->displayLabel(), trigger, key, m_clock.now()}));
    const auto app = m_activeApp.frontmost();
    m_recorder.nearMiss(snippet->id, snippet->displayLabel(), nearMiss.typed, key, fires, appID(app));
}

void ExpansionController::undo()
{
    if (!m_undoRecord) {
        return;
    }
    const auto record = *m_undoRecord;
    assign(m_undoRecord, std::optional<engine::UndoRecord>());
    m_undoTask.cancel();
    assign(m_expanding, true);
    const auto alive = m_guard.token();
    // What the user types while the undo goes in waits for it.
    m_tap.holdKeyboard();
    m_router->undo(record, [this, alive, record](engine::ExpansionOutcome outcome) {
        if (!alive) {
            return;
        }
        handOnKeyboard();
        expansionOver();
        const std::string word(outcome.word());
        std::string message = "undo " + word + " via " + record.strategy;
        if (!outcome.succeeded()) {
            message += ": " + outcome.reason().value_or("");
        }
        m_recorder.record(core::FlightKind::expansion, message,
                          {{"strategy", record.strategy},
                           {"outcome", "undo-" + word},
                           {"app", record.targetAppID.value_or("")},
                           {"expansionLength", static_cast<std::int64_t>(characters(record.inserted))}});
    });
}

// -- The pipeline -----------------------------------------------------------------

std::optional<std::string> ExpansionController::includedContent(const core::SnippetStore& store,
                                                                const std::string& name)
{
    // Looked up when an include asks, not gathered up front: a table of the
    // whole library per expansion cost time and memory that grew with it.
    // The first snippet in storage order with the name wins.
    const auto wanted = core::unicode::lowercased(name);
    for (const auto& group : store.groups()) {
        for (const auto& snippet : group.snippets) {
            if (snippet.abbreviation.empty() && snippet.label.empty()) {
                continue;
            }
            const auto matches = [&](const std::string& candidate) {
                return !candidate.empty() && core::unicode::lowercased(candidate) == wanted;
            };
            // A prefix alone names nothing.
            const bool named = !snippet.abbreviation.empty()
                && (matches(group.prefix + snippet.abbreviation) || matches(snippet.abbreviation));
            if (named || matches(snippet.label)) {
                return snippet.content;
            }
        }
    }
    return std::nullopt;
}

tokens::RenderContext ExpansionController::renderContext(const FormValues& values,
                                                         const std::vector<std::string>& captures,
                                                         const std::map<std::string, std::string>& namedCaptures) const
{
    auto context = tokens::RenderContext::empty();
    context.now = m_clock.now();
    if (m_hooks.clipboardText) {
        context.clipboard = m_hooks.clipboardText;
    }
    context.snippet = [&store = m_store](const std::string& name) { return includedContent(store, name); };
    context.captures = captures;
    context.namedCaptures = namedCaptures;
    context.fillIns = values.first;
    context.sections = values.second;
    return context;
}

std::vector<core::FormField> ExpansionController::fields(const core::Snippet& snippet,
                                                         const std::vector<std::string>& captures,
                                                         const std::map<std::string, std::string>& namedCaptures) const
{
    return tokens::fillInFields(snippet, renderContext({}, captures, namedCaptures));
}

engine::InjectionPolicy ExpansionController::policy(const std::optional<std::string>&) const
{
    const auto& settings = m_store.settings();
    engine::InjectionPolicy policy;
    for (const auto& [id, choice] : settings.injectionOverrides) {
        switch (choice) {
        case core::InjectionChoice::automatic:
            break;
        case core::InjectionChoice::accessibility:
            policy.overrides[id] = engine::Strategy::accessibility;
            break;
        case core::InjectionChoice::keyEvents:
            policy.overrides[id] = engine::Strategy::keyEvents;
            break;
        case core::InjectionChoice::pasteboard:
            policy.overrides[id] = engine::Strategy::pasteboard;
            break;
        }
    }
    policy.pasteboardThreshold = static_cast<int>(std::clamp<std::int64_t>(settings.pasteboardThreshold, 0, 1 << 30));
    policy.keyEventsFirst = engine::InjectionPolicy::defaultKeyEventsFirst();
    return policy;
}

void ExpansionController::endEarly(const std::shared_ptr<Run>& run, const std::string& outcome,
                                   const std::string& reason, std::optional<ExpansionProblem> problem)
{
    // The key that ended the abbreviation was swallowed for an expansion that
    // is not coming: give it back so nothing the user typed is lost.
    typeBack(run->request.swallowedKey);
    letKeyboardGo(run->request, true);
    core::FlightRecorder::Expansion record;
    record.snippetID = run->request.snippet.id;
    record.label = run->request.snippet.label;
    record.abbreviationLength = static_cast<std::int64_t>(characters(run->request.typed));
    record.app = appID(run->request.app);
    record.strategy = "none";
    record.outcome = outcome;
    record.reason = reason;
    m_recorder.expansion(record);
    assign(m_lastOutcome, std::optional<std::string>(outcome + ": " + reason));
    if (problem) {
        assign(m_lastProblem, std::move(problem));
    }
    if (run->done) {
        run->done();
    }
}

void ExpansionController::perform(PerformRequest request, std::function<void()> done)
{
    auto run = std::make_shared<Run>();
    run->request = std::move(request);
    run->done = std::move(done);
    const auto isAlive = [alive = m_guard.token()] { return alive.alive(); };

    // After the form: the script, the AI request or the content.
    auto steps = [this, run, isAlive] {
        const auto& snippet = run->request.snippet;
        if (snippet.script() || snippet.ai()) {
            // Answered later, when the focus may be elsewhere.
            run->request.focused.reset();
        }
        const auto& label = snippet.label;
        const auto context = renderContext(run->values, run->request.captures, run->request.namedCaptures);
        const auto afterStep = [this, run, isAlive, label](std::string what, StepResult result) {
            if (!isAlive()) {
                return;
            }
            if (!result) {
                const auto& failure = result.error().text;
                endEarly(
                    run, "failed", what + ": " + failure,
                    ExpansionProblem{label + (what == "script" ? ": the script failed" : ": the AI request failed"),
                                     failure, "advanced", m_clock.now()});
                return;
            }
            // What a script or a model wrote goes in as plain text: it is
            // never read as a template, so it cannot press keys or read the
            // clipboard.
            run->rendered = tokens::Rendered::ofText(result.value(), 0, {});
            insertRendered(run);
        };
        if (snippet.script()) {
            if (!m_store.settings().scriptsEnabled) {
                endEarly(run, "skipped", "script snippets are off (Settings → Scripts & AI)",
                         ExpansionProblem{"Script snippets are off",
                                          label
                                              + " runs a script, and scripts are off. Turn them on in Settings → "
                                                "Scripts & AI.",
                                          "advanced", m_clock.now()});
                return;
            }
            if (const auto held = m_hooks.scriptHeld ? m_hooks.scriptHeld(snippet) : std::nullopt) {
                endEarly(run, "skipped", "the script arrived through sync and was not seen here",
                         ExpansionProblem{*held, label + " runs a script that another computer wrote.", std::nullopt,
                                          m_clock.now()});
                return;
            }
            // Outside text (clipboard, captures, answers) reaches the shell
            // as environment variables, never as part of the script.
            auto values = std::make_shared<ScriptEnvironment>();
            const auto body = tokens::TokenRenderer::render(snippet.script()->body,
                                                            ScriptRunner::protectedContext(context, values))
                                  .text();
            if (!m_hooks.runScript) {
                // The script runner is plugged in by the application.
                afterStep("script", StepResult(StepFailure{"scripts cannot run in this build"}));
                return;
            }
            // A script may take a while: the keyboard is held again for
            // the insertion.
            letKeyboardGo(run->request);
            m_hooks.runScript(*snippet.script(), body, *values,
                              [afterStep](StepResult result) { afterStep("script", std::move(result)); });
            return;
        }
        if (snippet.ai()) {
            const auto instruction = tokens::TokenRenderer::render(snippet.ai()->instruction, context).text();
            if (!m_hooks.runAI) {
                // The AI client is plugged in by the application.
                afterStep("AI", StepResult(StepFailure{"AI requests cannot run in this build"}));
                return;
            }
            letKeyboardGo(run->request);
            m_hooks.runAI(*snippet.ai(), instruction,
                          [afterStep](StepResult result) { afterStep("AI", std::move(result)); });
            return;
        }
        afterSteps(run, snippet.content);
    };

    const auto fieldList = fields(run->request.snippet, run->request.captures, run->request.namedCaptures);
    if (fieldList.empty()) {
        steps();
        return;
    }
    if (!m_hooks.askForm) {
        // The fill-in form is plugged in by the application; without it the
        // run ends as a closed form does.
        endEarly(run, "cancelled", "the form was closed", std::nullopt);
        return;
    }
    m_recorder.record(core::FlightKind::window,
                      "fill-in form shown for " + run->request.snippet.displayLabel() + " ("
                          + std::to_string(fieldList.size()) + " field(s))");
    auto render = [this, isAlive, run](const FormValues& values) -> std::string {
        if (!isAlive()) {
            return {};
        }
        return tokens::TokenRenderer::render(run->request.snippet.content,
                                             renderContext(values, run->request.captures, run->request.namedCaptures))
            .text();
    };
    // What is typed from here on goes into the form, not the application;
    // focus comes back to the application's window by way of ours.
    m_tap.closeTypingAhead();
    letKeyboardGo(run->request);
    run->request.focusWindow = 0;
    run->request.focused.reset();
    m_hooks.askForm(
        run->request.snippet, fieldList, std::move(render),
        [this, run, isAlive, steps](std::optional<FormValues> values) {
            if (!isAlive()) {
                return;
            }
            if (!values) {
                endEarly(run, "cancelled", "the form was closed", std::nullopt);
                return;
            }
            run->values = std::move(*values);
            steps();
        },
        [this, run, isAlive] {
            // Keys typed once the form is answered belong after the snippet:
            // held from here, not from the insertion that starts once the
            // focus is back.
            if (isAlive() && !run->request.keyboardHeld) {
                m_tap.holdKeyboard();
                run->request.keyboardHeld = true;
            }
        });
}

void ExpansionController::afterSteps(const std::shared_ptr<Run>& run, const std::string& content)
{
    run->rendered = tokens::TokenRenderer::render(
        content, renderContext(run->values, run->request.captures, run->request.namedCaptures));
    insertRendered(run);
}

void ExpansionController::insertRendered(const std::shared_ptr<Run>& run)
{
    const auto& request = run->request;
    const auto& rendered = run->rendered;
    const auto id = appID(request.app);
    auto insertionPolicy = policy(id);
    if (id && !insertionPolicy.keyEventsFirst.contains(*id) && request.app && !request.app->executable.empty()) {
        auto found = m_chromiumShells.find(*id);
        if (found == m_chromiumShells.end()) {
            const auto folder = std::filesystem::path(request.app->executable).parent_path();
            found = m_chromiumShells.emplace(*id, engine::InjectionPolicy::isChromiumShell(folder)).first;
        }
        if (found->second) {
            insertionPolicy.keyEventsFirst.insert(*id);
        }
    }

    const auto& segments = rendered.segments();
    const bool firstIsText = !segments.empty() && !segments.front().isKey();
    const bool pressesKeys = rendered.pressesKeys();
    engine::ExpansionRequest insertion;
    insertion.typedText = request.typed;
    insertion.text = matcher::apply(request.caseTransform, firstIsText ? segments.front().value() : std::string());
    insertion.targetAppID = id;
    insertion.targetIsTerminal = request.app && request.app->terminal;
    insertion.focused = std::exchange(run->request.focused, nullptr);
    if (!pressesKeys) {
        insertion.trailing = request.trailing;
        insertion.caretOffsetFromEnd = static_cast<int>(rendered.caretOffsetFromEnd());
    }
    if (request.snippet.richText() && !pressesKeys && rendered.unresolved().empty()) {
        const auto group = m_store.groupContaining(request.snippet.id);
        if (group && !group->plainTextOnly) {
            insertion.richText = std::string(request.snippet.richText()->begin(), request.snippet.richText()->end());
        }
    }

    assign(m_expanding, true);
    const auto alive = m_guard.token();
    // What the user types while the text goes in waits for it (held since
    // the match unless the run waited for a form, a script or an answer).
    if (!run->request.keyboardHeld) {
        m_tap.holdKeyboard();
        run->request.keyboardHeld = true;
    }
    // A late run must not type into a window the user moved on to.
    m_keys.expectFocus(request.focusWindow);
    m_router->setFocusGuard(
        [this, window = request.focusWindow] { return window == 0 || m_keys.focusedWindow() == window; });
    m_router->expand(
        insertion, insertionPolicy,
        [this, alive, run, insertion, firstIsText, pressesKeys](engine::ExpansionResult result) {
            if (!alive) {
                return;
            }
            // What was typed after a waiting match is ahead of that one.
            if (m_waiting.empty()) {
                m_tap.closeTypingAhead();
            }
            const auto& request = run->request;
            const auto& segments = run->rendered.segments();
            std::string wentIn = insertion.text + insertion.trailing;
            if (result.succeeded() && pressesKeys) {
                for (std::size_t i = firstIsText ? 1 : 0; i < segments.size(); ++i) {
                    const auto& segment = segments[i];
                    if (segment.isKey()) {
                        if (const auto key = engine::namedKey(segment.value())) {
                            engine::ExpansionRouter::press(m_keys, *key, 1, replayDelayMicros);
                        }
                        continue;
                    }
                    const auto text = matcher::apply(request.caseTransform, segment.value());
                    engine::ExpansionRouter::type(m_keys, text, replayDelayMicros, replayChunk);
                    wentIn += text;
                }
                if (!request.trailing.empty()) {
                    engine::ExpansionRouter::type(m_keys, request.trailing, replayDelayMicros, replayChunk);
                    wentIn += request.trailing;
                }
                m_keys.endBurst();
            }
            letKeyboardGo(run->request, true);
            m_keys.expectFocus(0);
            expansionOver();

            double milliseconds = result.milliseconds;
            if (request.tapNanos) {
                const auto now = static_cast<std::uint64_t>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(m_clock.uptime().time_since_epoch()).count());
                milliseconds = now > *request.tapNanos ? static_cast<double>(now - *request.tapNanos) / 1e6 : 0.0;
            }
            const std::string word(result.outcome.word());
            core::FlightRecorder::Expansion record;
            record.snippetID = request.snippet.id;
            record.label = request.snippet.label;
            record.abbreviationLength = static_cast<std::int64_t>(characters(request.typed));
            record.expansionLength = static_cast<std::int64_t>(characters(wentIn));
            record.app = appID(request.app);
            record.strategy = result.strategy;
            record.outcome = word;
            record.reason = result.reason();
            record.milliseconds = milliseconds;
            m_recorder.expansion(record);
            assign(m_lastOutcome, std::optional<std::string>(result.strategy + " " + word));

            if (!result.succeeded()) {
                assign(
                    m_lastProblem,
                    std::optional<ExpansionProblem>(ExpansionProblem{
                        request.snippet.label + " did not go in",
                        result.reason().value_or("The app did not take the text. The Expansion Log has the attempt."),
                        std::nullopt, m_clock.now()}));
            } else {
                assign(m_lastProblem, std::optional<ExpansionProblem>());
                m_store.recordExpansion(request.snippet.id, m_clock.now());
                armUndo(pressesKeys ? std::nullopt : result.undo);
                feedback();
                const auto& unresolved = run->rendered.unresolved();
                if (!unresolved.empty()) {
                    m_recorder.record(core::FlightKind::expansion,
                                      std::to_string(unresolved.size())
                                          + " fill-in field(s) had no value and were left as written");
                }
            }
            if (run->done) {
                run->done();
            }
        });
}

void ExpansionController::armUndo(std::optional<engine::UndoRecord> record)
{
    assign(m_undoRecord, record);
    m_undoTask.cancel();
    if (!record) {
        m_tap.disarmUndo();
        return;
    }
    const auto nanos = KeystrokeTap::undoNanos(m_store.settings().undoSeconds);
    m_tap.armUndo(static_cast<double>(nanos) / 1e9);
    const auto alive = m_guard.token();
    m_undoTask = m_scheduler.schedule(std::chrono::milliseconds(nanos / 1'000'000), [this, alive] {
        if (alive) {
            assign(m_undoRecord, std::optional<engine::UndoRecord>());
        }
    });
}

void ExpansionController::feedback()
{
    const auto& settings = m_store.settings();
    if (!settings.feedbackSound.empty() && settings.feedbackSound != "none" && m_hooks.playSound) {
        m_hooks.playSound(settings.feedbackSound);
    }
    if (settings.feedbackIconFlash && m_hooks.flash) {
        m_hooks.flash();
    }
}

void ExpansionController::insert(const core::Snippet& snippet, std::function<void(bool)> done)
{
    const auto countNow = [this, id = snippet.id] {
        const auto stored = m_store.snippet(id);
        return stored ? stored->expansionCount() : 0;
    };
    const auto before = countNow();
    // Chosen in a window of ours: nothing was typed ahead of it.
    m_tap.closeTypingAhead();
    PerformRequest request;
    request.snippet = snippet;
    request.app = m_activeApp.frontmost();
    perform(std::move(request), [countNow, before, done = std::move(done)] {
        if (done) {
            done(countNow() > before);
        }
    });
}

void ExpansionController::openInlineSearch(const std::string& typed, std::function<void()> done)
{
    const auto& settings = m_store.settings();
    const auto app = m_activeApp.frontmost();
    const auto id = appID(app);
    const bool secureHeld = m_hooks.secureInputHolder && m_hooks.secureInputHolder().has_value();
    std::unique_ptr<platform::FocusedElement> element = m_focus ? m_focus->current() : nullptr;
    // Without a palette to open, the trigger stays as typed.
    if (!m_hooks.showSearchPalette || !settings.expansionEnabled || !settings.expandsIn(id) || secureHeld || isOwn(app)
        || (element && element->isSecure())) {
        m_tap.closeTypingAhead();
        m_tap.releaseKeyboard(m_keys.lastMark());
        if (done) {
            done();
        }
        return;
    }
    const auto caret = element ? element->caretBounds() : std::nullopt;
    engine::ExpansionRequest erase;
    erase.typedText = typed;
    erase.targetAppID = id;
    erase.targetIsTerminal = app && app->terminal;
    auto erasePolicy = policy(id);
    erasePolicy.overrides.clear();
    assign(m_expanding, true);
    const auto alive = m_guard.token();
    m_router->expand(erase, erasePolicy, [this, alive, caret, done = std::move(done)](engine::ExpansionResult) {
        if (!alive) {
            return;
        }
        if (m_waiting.empty()) {
            m_tap.closeTypingAhead();
        }
        // The palette is ours to type into.
        m_tap.releaseKeyboard(m_keys.lastMark());
        expansionOver();
        if (m_hooks.showSearchPalette) {
            m_hooks.showSearchPalette(caret);
        }
        m_recorder.record(core::FlightKind::window,
                          std::string("inline search opened at the caret")
                              + (caret ? "" : " (no caret bounds; centered)"));
        if (done) {
            done();
        }
    });
}

} // namespace typlark::app
