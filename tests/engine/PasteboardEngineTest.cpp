// SPDX-License-Identifier: GPL-3.0-or-later
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ScriptedTypingAhead.h"
#include "core/ManualScheduler.h"
#include "engine/PasteboardEngine.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeKeyInjector.h"

using namespace typlark;
using namespace typlark::engine;
using platform::ClipboardContents;
using platform::ClipboardItem;
using ::testing::ElementsAre;

namespace {

// An engine over fakes, and a receiving application that reads the
// clipboard a while after it gets the paste chord.
struct PasteFixture : ::testing::Test {
    // The scheduler is built over this clock and the tests move time only through
    // scheduler.advance, so every wait, check and settle in the engine runs in a fixed order.
    core::ManualClock clock;
    core::ManualScheduler scheduler{clock};
    platform::FakeClipboard clipboard;
    platform::FakeKeyInjector keys;
    // Stays empty until the engine calls back; tests check that it is still empty to show the
    // engine is still waiting.
    std::optional<ExpansionOutcome> outcome;
    // What the simulated application got from the clipboard; empty means no paste read has
    // happened yet.
    std::optional<std::string> pasted;
    // Clipboard contents at the moment of the paste read.
    std::vector<std::string> formatsAtRead;

    // Hooks every posted key and, only for the v of the paste chord, schedules a read delayMs
    // later that records the formats and then the text. The engine therefore has to keep its text
    // on the clipboard until that scheduled callback runs. Shift+Insert never matches, so
    // primary-selection pastes need their own hook.
    void appReadsAfterChord(int delayMs)
    {
        keys.onPost = [this, delayMs](const platform::FakeKeyInjector::Event& event) {
            if (event.key == platform::keysym::v) {
                scheduler.schedule(std::chrono::milliseconds(delayMs), [this] {
                    formatsAtRead = clipboard.formats();
                    pasted = clipboard.read();
                });
            }
        };
    }

    // Stores the outcome in the fixture so a test can check both whether and when the callback
    // ran.
    void expand(PasteboardEngine& engine, ExpansionRequest request)
    {
        engine.expand(request, [this](ExpansionOutcome o) { outcome = o; });
    }

    // The exact outcome the engine reports when nobody reads the paste in time. For 200 it reads
    // "paste not consumed within 200 ms; the abbreviation was typed back".
    static ExpansionOutcome notConsumed(int timeoutMs)
    {
        return ExpansionOutcome::unsupported("paste not consumed within " + std::to_string(timeoutMs)
                                             + " ms; the abbreviation was typed back");
    }

    // The abbreviation ";ab" is three characters, which is why each paste script starts with three
    // BackSpace. caretOffset shows up as that many Left keys after a consumed paste. The remaining
    // fields stay empty, and tests set richText, targetAppID or targetIsTerminal by name.
    static ExpansionRequest request(std::string text, int caretOffset = 0)
    {
        return {";ab", std::move(text), "", std::nullopt, caretOffset, std::nullopt};
    }

    // Three formats, one of them binary. The PNG bytes are built with an explicit length of 6 so
    // the embedded NUL stays in the string. A restore must bring back every format byte for byte.
    const ClipboardContents userClipboard{ClipboardItem{{{"text/plain", "user text"},
                                                         {"text/html", "<b>user</b> text"},
                                                         {"image/png", std::string("\x89PNG\0\1", 6)}}}};
};

} // namespace

TEST_F(PasteFixture, ConsumedPasteRestoresEveryFormatAfterTheRead)
{
    clipboard.write(userClipboard);
    appReadsAfterChord(12);
    // 1500 is the wait timeout in ms. The last argument comes back as the pause on the chord
    // event, 1000 µs, which is checked at the end.
    PasteboardEngine engine(clipboard, keys, clock, scheduler, 1500, 1000);
    expand(engine, request("Best regards", 2));
    // expand returns before the read; the answer comes only after the read and the settle.
    EXPECT_FALSE(outcome) << "the engine waits for the read";
    scheduler.advance(std::chrono::milliseconds(12));
    EXPECT_EQ(pasted, "Best regards");
    // At the moment of the read only the engine's plain text is offered, none of the user's
    // formats.
    EXPECT_THAT(formatsAtRead, ElementsAre("text/plain")) << "the user's clipboard is not back before the paste";
    EXPECT_FALSE(outcome);
    scheduler.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->succeeded());
    // The answer comes at the first check after the settle ends. With the read at 12 ms, it falls
    // between 12 + settleMs and one checkIntervalMs later.
    EXPECT_GE(outcome->milliseconds(), 12.0 + PasteboardEngine::settleMs);
    EXPECT_LE(outcome->milliseconds(), 12.0 + PasteboardEngine::settleMs + PasteboardEngine::checkIntervalMs);
    EXPECT_EQ(clipboard.contents(), userClipboard);
    // Three BackSpace remove ";ab", Ctrl+v pastes, and two Left apply caretOffset 2.
    EXPECT_THAT(keys.script(), ElementsAre("BackSpace", "BackSpace", "BackSpace", "Ctrl+v", "Left", "Left"));
    // events[3] is the Ctrl+v, the fourth posted event.
    EXPECT_EQ(keys.events[3].pause, std::chrono::microseconds(1000));
}

TEST_F(PasteFixture, ClipboardManagerReadBeforeTheChordIsNotThePaste)
{
    clipboard.write(userClipboard);
    // A clipboard manager copies the new clipboard as soon as it appears,
    // before the chord; the application itself never reads.
    keys.onPost = [this](const platform::FakeKeyInjector::Event& event) {
        // The read happens on the first BackSpace, before the chord exists; !pasted makes it
        // happen once.
        if (event.key == platform::keysym::backSpace && !pasted) {
            pasted = clipboard.read();
        }
    };
    PasteboardEngine engine(clipboard, keys, clock, scheduler, 200, 0);
    expand(engine, request("secret"));
    // The early read already happened inside expand, before any time passed.
    EXPECT_EQ(pasted, "secret");
    // Still waiting at 150 ms and answered by 210 ms: a read before the chord does not count as
    // the paste, so the 200 ms timeout runs out.
    scheduler.advance(std::chrono::milliseconds(150));
    EXPECT_FALSE(outcome);
    scheduler.advance(std::chrono::milliseconds(60));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome, notConsumed(200));
    EXPECT_EQ(clipboard.contents(), userClipboard);
}

TEST_F(PasteFixture, ManagerReadServedAfterTheChordButAskedBeforeItIsNotThePaste)
{
    clipboard.write(userClipboard);
    // The manager asked when the clipboard changed (time 1000, before any
    // key); its request is only served once the engine waits. The
    // application asks later with the time of the paste key.
    std::uint32_t chordTime = 0;
    keys.onPost = [&](const platform::FakeKeyInjector::Event& event) {
        if (event.key == platform::keysym::v) {
            // keys.time holds the timestamp of the posted v; the application's later read asks
            // with it.
            chordTime = *keys.time;
            // The manager's request carries time 1000, which is earlier than any key, and is
            // served 1 ms after the chord.
            scheduler.schedule(std::chrono::milliseconds(1), [&] { clipboard.read("text/plain", 1000); });
            scheduler.schedule(std::chrono::milliseconds(40), [&] {
                formatsAtRead = clipboard.formats();
                pasted = clipboard.read("text/plain", chordTime);
            });
        }
    };
    PasteboardEngine engine(clipboard, keys, clock, scheduler, 1500, 0);
    expand(engine, request("abc"));
    // At 39 ms only the manager's read has been served. The engine keeps waiting, and its own text
    // stays on the clipboard.
    scheduler.advance(std::chrono::milliseconds(39));
    EXPECT_FALSE(outcome) << "the manager's copy is not the paste";
    EXPECT_THAT(clipboard.formats(), ElementsAre("text/plain"));
    // The application's read at 40 ms carries the chord time and ends the wait.
    scheduler.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->succeeded());
    EXPECT_EQ(pasted, "abc");
    EXPECT_EQ(clipboard.contents(), userClipboard);
}

// Nobody read the paste: the user never ends up with less than they typed.
// The abbreviation is typed back and the next engine may try.
TEST_F(PasteFixture, NeverReadTypesTheAbbreviationBackAndRestores)
{
    clipboard.write(userClipboard);
    PasteboardEngine engine(clipboard, keys, clock, scheduler, 1500, 1000);
    expand(engine, request("abc", 1));
    // At 1499 ms the 1500 ms timeout has not yet passed; ten more ms cross it.
    scheduler.advance(std::chrono::milliseconds(1499));
    EXPECT_FALSE(outcome);
    scheduler.advance(std::chrono::milliseconds(10));
    EXPECT_EQ(outcome, notConsumed(1500));
    EXPECT_EQ(clipboard.contents(), userClipboard);
    // The abbreviation is typed back as text and caretOffset 1 sends no Left.
    EXPECT_THAT(keys.script(), ElementsAre("BackSpace", "BackSpace", "BackSpace", "Ctrl+v", "text:;ab"))
        << "no caret move for text that never came";
    // Nothing is left on the scheduler after the give-up, so no late check or restore can fire.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// Keys the user typed while the paste waited reached the window after the
// deletion: the abbreviation goes back before them, so the next engine finds
// it where it was and keeps the keys after its text. Typed after them, the
// next engine replaced the wrong text and left pieces of the abbreviation
// ("Hello World, Adag7" for ";sig7" and "xy").
TEST_F(PasteFixture, NeverReadTypesTheAbbreviationBackBeforeKeysTypedDuringTheWait)
{
    // aheadAtChord is what the typing-ahead source reports when the chord goes out, and
    // aheadAtTimeout what it reports when the wait ends. typeBack is the expected key script after
    // the chord. Only keys new since the chord are deleted: "u" then "uv" gives one BackSpace, and
    // the type-back then carries ";ab" plus all of "uv". With nullopt at the timeout nothing is
    // deleted, and the text typed back uses the chord-time "u".
    struct Case {
        const char* name;
        std::string aheadAtChord;
        std::optional<std::string> aheadAtTimeout;
        std::vector<std::string> typeBack;
    };
    const std::vector<Case> cases{
        {"keys during the wait", "", "xy", {"mark", "BackSpace", "BackSpace", "text:;abxy"}},
        {"keys before the chord and during the wait", "u", "uv", {"mark", "BackSpace", "text:;abuv"}},
        {"none during the wait", "u", "u", {"mark", "text:;abu"}},
        // Not known what reached the window: typed back after it all.
        {"a key that acts during the wait", "u", std::nullopt, {"mark", "text:;abu"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the injector and the outcome for each case. The clock and scheduler carry over,
        // which works because each case advances past its own timeout.
        keys = {};
        outcome.reset();
        clipboard.write(userClipboard);
        ScriptedTypingAhead ahead;
        ahead.typed = c.aheadAtChord;
        PasteboardEngine engine(clipboard, keys, clock, scheduler, 1500, 0, &ahead);
        expand(engine, request("abc"));
        // Counts the script entries up to the chord, so only what follows it is compared.
        const auto chord = keys.script().size();
        // Changes what the source reports before the timeout check reads it again.
        ahead.typed = c.aheadAtTimeout;
        scheduler.advance(std::chrono::milliseconds(1600));
        EXPECT_EQ(outcome, notConsumed(1500));
        const auto script = keys.script();
        EXPECT_EQ(std::vector<std::string>(script.begin() + static_cast<std::ptrdiff_t>(chord), script.end()),
                  c.typeBack);
    }
}

TEST_F(PasteFixture, ZeroTimeoutGivesUpAtTheFirstCheck)
{
    clipboard.write(userClipboard);
    PasteboardEngine engine(clipboard, keys, clock, scheduler, 0, 0);
    expand(engine, request("abc"));
    // With a zero timeout the answer arrives inside expand, without any advance.
    EXPECT_EQ(outcome, notConsumed(0));
    EXPECT_EQ(clipboard.contents(), userClipboard);
}

TEST_F(PasteFixture, ForeignWriteEndsTheWaitAndIsLeftInPlace)
{
    clipboard.write(userClipboard);
    PasteboardEngine engine(clipboard, keys, clock, scheduler, 1500, 0);
    expand(engine, request("abc", 1));
    const ClipboardContents other{ClipboardItem{{{"text/plain", "from a clipboard manager"}}}};
    // The foreign write lands at 7 ms, while the engine is still waiting for a read.
    scheduler.schedule(std::chrono::milliseconds(7), [&] { clipboard.foreignWrite(other); });
    scheduler.advance(std::chrono::milliseconds(10));
    // This is failed rather than unsupported, with no type-back: the deletion, the chord and the
    // Left for caretOffset 1 were already sent. The other app's contents stay in place.
    EXPECT_EQ(outcome, ExpansionOutcome::failed("another app wrote the pasteboard before the paste"));
    EXPECT_EQ(clipboard.contents(), other);
    EXPECT_THAT(keys.script(), ElementsAre("BackSpace", "BackSpace", "BackSpace", "Ctrl+v", "Left"));
}

TEST_F(PasteFixture, ForeignWriteDuringTheSettleIsNotOverwritten)
{
    clipboard.write(userClipboard);
    appReadsAfterChord(3);
    PasteboardEngine engine(clipboard, keys, clock, scheduler, 1500, 0);
    expand(engine, request("abc"));
    const ClipboardContents other{ClipboardItem{{{"text/plain", "copied meanwhile"}}}};
    // Lands at 20 ms, after the read at 3 ms. The test counts on this falling inside the settle
    // before the restore.
    scheduler.schedule(std::chrono::milliseconds(20), [&] { clipboard.foreignWrite(other); });
    scheduler.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->succeeded());
    // The expansion still succeeds, and the restore does not overwrite the other app's write.
    EXPECT_EQ(clipboard.contents(), other);
}

TEST_F(PasteFixture, EmptyClipboardComesBackEmpty)
{
    // No initial clipboard write, so the user's clipboard starts with no formats.
    appReadsAfterChord(1);
    PasteboardEngine engine(clipboard, keys, clock, scheduler, 1500, 0);
    expand(engine, request("abc"));
    scheduler.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(outcome && outcome->succeeded());
    EXPECT_TRUE(clipboard.formats().empty());
}

TEST_F(PasteFixture, RichTextIsOfferedBesideThePlainText)
{
    appReadsAfterChord(1);
    PasteboardEngine engine(clipboard, keys, clock, scheduler, 1500, 0);
    auto rich = request("bold");
    rich.richText = "{\\rtf1 {\\b bold}}";
    expand(engine, rich);
    scheduler.advance(std::chrono::milliseconds(1));
    // The RTF is offered first and the plain text second, in that order.
    EXPECT_THAT(formatsAtRead, ElementsAre("text/rtf", "text/plain"));
    EXPECT_EQ(pasted, "bold");
}

TEST_F(PasteFixture, TerminalsPasteWithShift)
{
    appReadsAfterChord(1);
    PasteboardEngine engine(clipboard, keys, clock, scheduler, 1500, 0);
    auto toTerminal = request("ls -la");
    // A target id known as a terminal gets Ctrl+Shift+v instead of Ctrl+v.
    toTerminal.targetAppID = "org.gnome.Terminal";
    expand(engine, toTerminal);
    scheduler.advance(std::chrono::milliseconds(100));
    EXPECT_THAT(keys.script(), ElementsAre("BackSpace", "BackSpace", "BackSpace", "Ctrl+Shift+v"));
}

// xterm and rxvt have no key that pastes the clipboard: a chord would reach
// the shell as a control character. Known by id or by what the platform
// says the window is.
TEST_F(PasteFixture, TerminalsWithoutAClipboardPasteKeyAreNotTried)
{
    clipboard.write(userClipboard);
    PasteboardEngine engine(clipboard, keys, clock, scheduler, 1500, 0);
    // The xterm and urxvt ids are refused even when the terminal flag is false. An unknown id, or
    // no id at all, is refused when the flag says terminal.
    for (const auto& [id, terminal] : std::vector<std::pair<std::optional<std::string>, bool>>{
             {"debian-xterm", false}, {"urxvt", false}, {"org.example.Term", true}, {std::nullopt, true}}) {
        outcome.reset();
        auto toTerminal = request("ls -la");
        toTerminal.targetAppID = id;
        toTerminal.targetIsTerminal = terminal;
        expand(engine, toTerminal);
        EXPECT_EQ(outcome, ExpansionOutcome::unsupported("this terminal has no key that pastes the clipboard"))
            << id.value_or("<none>");
    }
    // No key was posted, the clipboard is untouched and nothing is scheduled: the refusal comes
    // before any deletion, which lets the next engine try.
    EXPECT_TRUE(keys.script().empty());
    EXPECT_EQ(clipboard.contents(), userClipboard);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// xterm and rxvt paste the primary selection with Shift+Insert: the text
// goes that way, the user's selection is back after the read, and the
// clipboard is never touched. Terminals whose paste keys are unknown are
// still not tried.
TEST_F(PasteFixture, TerminalsWithoutAClipboardKeyGetThePrimarySelection)
{
    // A separate fake for the primary selection, passed as the engine's last constructor argument.
    platform::FakeClipboard primary;
    const ClipboardContents selected{ClipboardItem{{{"text/plain", "selected words"}}}};
    primary.write(selected);
    clipboard.write(userClipboard);
    keys.onPost = [&](const platform::FakeKeyInjector::Event& event) {
        // Only Insert triggers this read, 5 ms later, from the primary selection rather than the
        // clipboard.
        if (event.key == platform::keysym::insert) {
            scheduler.schedule(std::chrono::milliseconds(5), [&] { pasted = primary.read(); });
        }
    };
    PasteboardEngine engine(clipboard, keys, clock, scheduler, 1500, 0, nullptr, &primary);
    // Multi-byte UTF-8 text, checked to arrive unchanged through the selection.
    const std::string text = "Caf\u00e9 \u2192 \u65e5\u672c\u8a9e \U0001F469\u200D\U0001F4BB";
    for (const std::string id : {"debian-xterm", "urxvt"}) {
        SCOPED_TRACE(id);
        outcome.reset();
        pasted.reset();
        // The engine is reused across ids, so the posted events are cleared each time.
        keys.events.clear();
        auto toTerminal = request(text);
        toTerminal.targetAppID = id;
        expand(engine, toTerminal);
        scheduler.advance(std::chrono::milliseconds(100));
        ASSERT_TRUE(outcome);
        EXPECT_TRUE(outcome->succeeded()) << outcome->reason().value_or("");
        EXPECT_EQ(pasted, text);
        EXPECT_THAT(keys.script(), ElementsAre("BackSpace", "BackSpace", "BackSpace", "Shift+Insert"));
        // The user's selection is back after the read, and the clipboard was never written.
        EXPECT_EQ(primary.contents(), selected);
        EXPECT_EQ(clipboard.contents(), userClipboard);
    }

    outcome.reset();
    keys.events.clear();
    auto unknown = request(text);
    // Even with a primary selection available, a terminal with no known id is refused before any
    // key.
    unknown.targetIsTerminal = true;
    expand(engine, unknown);
    EXPECT_EQ(outcome, ExpansionOutcome::unsupported("this terminal has no key that pastes the clipboard"));
    EXPECT_TRUE(keys.script().empty());
}

TEST_F(PasteFixture, EveryExpansionIsAnsweredEvenWhenTheyOverlap)
{
    // A 100 ms timeout with no reader, so both expansions end by timing out.
    PasteboardEngine engine(clipboard, keys, clock, scheduler, 100, 0);
    int answers = 0;
    engine.expand(request("one"), [&](ExpansionOutcome) { ++answers; });
    scheduler.advance(std::chrono::milliseconds(20));
    engine.expand(request("two"), [&](ExpansionOutcome) { ++answers; });
    scheduler.advance(std::chrono::milliseconds(200));
    // Each of the overlapping expansions is answered exactly once, and no timer outlives them.
    EXPECT_EQ(answers, 2);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(PasteFixture, UndoTypesBackWithKeyEvents)
{
    PasteboardEngine engine(clipboard, keys, clock, scheduler, 1500, 0);
    // The text "xyz " is four characters, hence four BackSpace. They follow one Right that matches
    // the record's 1, and then the abbreviation is typed as text.
    engine.undo(UndoRecord{"Pasteboard", ";ab", "xyz ", 1, std::nullopt, {}},
                [this](ExpansionOutcome o) { outcome = o; });
    ASSERT_TRUE(outcome && outcome->succeeded());
    EXPECT_THAT(keys.script(), ElementsAre("Right", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "text:;ab"));
    // Undo uses key events only and never writes the clipboard.
    EXPECT_EQ(clipboard.writes, 0);
}

TEST_F(PasteFixture, AClipboardThatCannotBeTakenIsNeverPasted)
{
    clipboard.write(userClipboard);
    // The fake refuses to give the engine ownership, so the engine's write cannot take effect.
    clipboard.refuseOwnership = true;
    appReadsAfterChord(1);
    PasteboardEngine engine(clipboard, keys, clock, scheduler, 1500, 0);
    expand(engine, request("Best regards"));
    // Answered inside expand, with no time advanced.
    ASSERT_TRUE(outcome);
    // Nothing typed yet, so the next engine may try.
    EXPECT_EQ(outcome->kind(), ExpansionOutcome::Kind::unsupported);
    EXPECT_TRUE(keys.script().empty()) << "no deletion and no chord";
    EXPECT_EQ(clipboard.contents(), userClipboard);
}

TEST_F(PasteFixture, KeysTypedAheadArePastedAgainAfterTheText)
{
    struct Case {
        const char* name;
        std::optional<std::string> ahead;
        std::vector<std::string> script;
        std::optional<std::string> pasted;
    };
    // With "x" typed ahead there are four BackSpace: three for ";ab" and one for the x. The x is
    // pasted again after the text as "Best regardsx", and no Left follows, despite caretOffset 2.
    // With nullopt only the mark is sent, nothing is pasted and the expansion does not succeed.
    const std::vector<Case> cases{
        {"one key ahead", "x", {"mark", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "Ctrl+v"}, "Best regardsx"},
        {"a key that acts", std::nullopt, {"mark"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keys = {};
        outcome.reset();
        pasted.reset();
        clipboard.write(userClipboard);
        // keys = {} also clears onPost, so the reading hook is installed again for each case.
        appReadsAfterChord(1);
        ScriptedTypingAhead ahead;
        ahead.typed = c.ahead;
        PasteboardEngine engine(clipboard, keys, clock, scheduler, 1500, 0, &ahead);
        expand(engine, request("Best regards", 2));
        scheduler.advance(std::chrono::milliseconds(100));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(keys.script(), c.script) << "the caret stays after the keys typed ahead";
        EXPECT_EQ(pasted, c.pasted);
        EXPECT_EQ(outcome->succeeded(), c.ahead.has_value());
        // typedAhead reports the keys that were carried into the paste, or "" when there were
        // none.
        EXPECT_EQ(outcome->typedAhead(), c.ahead.value_or(""));
        EXPECT_EQ(clipboard.contents(), userClipboard);
    }
}
