// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/PasteboardEngine.h"

#include "core/Unicode.h"
#include "engine/InjectionPolicy.h"
#include "engine/KeyEventsEngine.h"
#include "engine/KeyPoster.h"

namespace typlark::engine {

struct PasteboardEngine::Paste {
    // The selection pasted from: the clipboard, or the primary selection.
    platform::Clipboard* board = nullptr;
    std::uint64_t start = 0;
    std::uint64_t deadline = 0;
    platform::ClipboardContents saved;
    std::shared_ptr<platform::LazyStringProvider> provider;
    std::uint64_t changeCount = 0;
    std::string typedText;
    std::string ahead;
    int caretBack = 0;
    OutcomeHandler done;
    core::TaskHandle pending;
};

PasteboardEngine::PasteboardEngine(platform::Clipboard& clipboard, platform::KeyInjector& injector,
                                   const core::Clock& clock, core::Scheduler& scheduler, int timeoutMs,
                                   std::uint32_t delayMicros, TypingAhead* typingAhead, platform::Clipboard* primary)
    : m_clipboard(clipboard)
    , m_injector(injector)
    , m_clock(clock)
    , m_scheduler(scheduler)
    , m_timeoutMs(timeoutMs)
    , m_delayMicros(delayMicros)
    , m_typingAhead(typingAhead)
    , m_primary(primary)
{
}

PasteboardEngine::~PasteboardEngine()
{
    // Scheduled checks refer to this engine; none may run after it is gone.
    for (const auto& paste : m_waiting) {
        paste->pending.cancel();
    }
}

void PasteboardEngine::expand(const ExpansionRequest& request, OutcomeHandler done)
{
    const bool terminal = request.targetIsTerminal || InjectionPolicy::isTerminal(request.targetAppID);
    auto chord = terminal ? KeyPoster::PasteChord::ctrlShiftV : KeyPoster::PasteChord::ctrlV;
    platform::Clipboard* board = &m_clipboard;
    if (terminal && !InjectionPolicy::terminalPastesClipboard(request.targetAppID)) {
        if (!m_primary || !InjectionPolicy::terminalPastesPrimary(request.targetAppID)) {
            // Its paste chord would reach the shell as a control character.
            done(ExpansionOutcome::unsupported("this terminal has no key that pastes the clipboard"));
            return;
        }
        board = m_primary;
        chord = KeyPoster::PasteChord::shiftInsert;
    }
    auto paste = std::make_shared<Paste>();
    paste->board = board;
    paste->start = EngineClock::now(m_clock);
    paste->saved = board->contents();
    paste->provider = std::make_shared<platform::LazyStringProvider>(request.inserted());
    paste->caretBack = request.caretBack();
    paste->typedText = request.typedText;
    paste->done = std::move(done);

    if (!board->writeLazy(paste->provider, request.richText)) {
        // A paste now would put the other application's text in: nothing
        // has been typed yet, so another engine may try.
        paste->done(ExpansionOutcome::unsupported("the clipboard could not be taken from its owner"));
        return;
    }
    paste->changeCount = board->changeCount();

    std::optional<std::string> ahead = std::string();
    bool chordSent = false;
    {
        // One burst for the deletion and the chord, over before the wait:
        // the receiving application must be free to ask for the text.
        KeyPoster poster(m_injector, m_delayMicros);
        if (m_typingAhead) {
            ahead = m_typingAhead->since(m_injector.markBurst());
        }
        if (ahead) {
            poster.backspaces(static_cast<int>(request.charactersToDelete() + core::unicode::graphemeCount(*ahead)));
            // Clipboard managers copy a new clipboard at once; only a read
            // asked for after the chord is the paste.
            const auto beforeChord = m_injector.inputTime();
            // What was typed ahead goes in again after the text, with the
            // caret after it.
            paste->provider->append(*ahead);
            const int before = poster.posted();
            poster.paste(chord);
            chordSent = poster.posted() > before;
            paste->provider->arm(beforeChord);
        }
    }
    if (!ahead) {
        board->write(paste->saved);
        paste->done(ExpansionOutcome::failed(TypingAhead::refused));
        return;
    }
    if (!chordSent) {
        // Nothing will read the clipboard (focus moved on, or keys could
        // not be posted): no waiting.
        board->write(paste->saved);
        paste->done(ExpansionOutcome::failed("the paste chord could not be sent"));
        return;
    }
    if (!ahead->empty()) {
        paste->ahead = *ahead;
        paste->caretBack = 0;
    }

    paste->deadline = EngineClock::now(m_clock)
        + static_cast<std::uint64_t>(m_timeoutMs < 0 ? 0 : m_timeoutMs) * 1'000'000ULL;
    m_waiting.insert(paste);
    check(paste);
}

void PasteboardEngine::check(const std::shared_ptr<Paste>& paste)
{
    if (EngineClock::now(m_clock) >= paste->deadline) {
        notConsumed(paste);
        return;
    }
    if (paste->provider->consumed()) {
        paste->pending = m_scheduler.schedule(std::chrono::milliseconds(settleMs), [this, paste] {
            finish(paste, true, ExpansionOutcome::inserted(EngineClock::millis(m_clock, paste->start)));
        });
        return;
    }
    if (paste->board->changeCount() != paste->changeCount) {
        finish(paste, false, ExpansionOutcome::failed("another app wrote the pasteboard before the paste"));
        return;
    }
    paste->pending = m_scheduler.schedule(std::chrono::milliseconds(checkIntervalMs), [this, paste] { check(paste); });
}

void PasteboardEngine::finish(const std::shared_ptr<Paste>& paste, bool restore, ExpansionOutcome outcome)
{
    // Put the user's clipboard back only if nobody wrote it since we did.
    if (restore && paste->board->changeCount() == paste->changeCount) {
        paste->board->write(paste->saved);
    }
    if (paste->caretBack > 0) {
        KeyPoster(m_injector, m_delayMicros).arrows(KeyPoster::Arrow::left, paste->caretBack);
    }
    m_waiting.erase(paste);
    if (outcome.succeeded()) {
        outcome = ExpansionOutcome::inserted(outcome.milliseconds(), paste->ahead);
    }
    // The time is taken when the outcome is made: after the settle for a
    // consumed paste.
    auto done = std::move(paste->done);
    done(std::move(outcome));
}

void PasteboardEngine::notConsumed(const std::shared_ptr<Paste>& paste)
{
    // The abbreviation (and what was typed after it) is gone and nothing
    // came in its place: the user must never end up with less than they
    // typed. Type it back and let the next engine try (key events type the
    // text).
    if (paste->board->changeCount() == paste->changeCount) {
        paste->board->write(paste->saved);
    }
    {
        KeyPoster poster(m_injector, m_delayMicros);
        std::string back = paste->typedText + paste->ahead;
        // Keys typed during the wait reached the window after the deletion:
        // the abbreviation goes back before them, where it was. Typed after
        // them, the next engine would take the wrong text for it and leave
        // pieces of it behind.
        if (m_typingAhead) {
            const auto now = m_typingAhead->since(m_injector.markBurst());
            if (now && now->starts_with(paste->ahead) && now->size() > paste->ahead.size()) {
                poster.backspaces(
                    static_cast<int>(core::unicode::graphemeCount(std::string_view(*now).substr(paste->ahead.size()))));
                back = paste->typedText + *now;
            }
        }
        poster.type(back, typeBackChunk);
    }
    m_waiting.erase(paste);
    auto done = std::move(paste->done);
    done(ExpansionOutcome::unsupported("paste not consumed within " + std::to_string(m_timeoutMs)
                                       + " ms; the abbreviation was typed back"));
}

void PasteboardEngine::undo(const UndoRecord& record, OutcomeHandler done)
{
    KeyEventsEngine(m_injector, m_clock, m_delayMicros, 20).undo(record, std::move(done));
}

} // namespace typlark::engine
