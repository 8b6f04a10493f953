// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "ScriptedTypingAhead.h"
#include "core/ManualScheduler.h"
#include "core/Unicode.h"
#include "engine/AXReplaceEngine.h"
#include "platform/fake/FakeFocusedElement.h"

using namespace typlark;
using namespace typlark::engine;
using platform::FakeFocusedElement;
using platform::FocusedElement;
using platform::TextRange;
using namespace std::chrono_literals;

namespace {

const std::string signature = "Best,\nAnn \U0001F642"; // two lines, ending in an emoji

ExpansionRequest request(std::string typed, std::string text, std::string trailing = "", int caretOffset = 0)
{
    return ExpansionRequest{std::move(typed), std::move(text), std::move(trailing),
                            std::nullopt,     caretOffset,     std::nullopt};
}

class AXReplaceEngineTest : public ::testing::Test {
protected:
    // Runs an expansion and lets every verification wait pass.
    std::optional<ExpansionOutcome> expand(const ExpansionRequest& r)
    {
        std::optional<ExpansionOutcome> outcome;
        engine.expand(r, [&](ExpansionOutcome o) { outcome = std::move(o); });
        scheduler.advance(1s);
        return outcome;
    }
    std::optional<ExpansionOutcome> undo(const UndoRecord& record)
    {
        std::optional<ExpansionOutcome> outcome;
        engine.undo(record, [&](ExpansionOutcome o) { outcome = std::move(o); });
        return outcome;
    }
    std::string reasonOf(const std::optional<ExpansionOutcome>& outcome)
    {
        return outcome && outcome->reason() ? *outcome->reason() : "<no reason>";
    }

    core::ManualClock clock;
    core::ManualScheduler scheduler{clock};
    FakeFocusedElement field;
    platform::FakeFocusedElementSource source{field};
    AXReplaceEngine engine{source, scheduler, clock};
};

struct ReplaceCase {
    const char* name;
    std::string before; // "|" marks the caret
    ExpansionRequest request;
    std::string after; // "|" marks the caret
};

// The text with its "|" removed, and the caret's UTF-16 offset.
std::pair<std::string, int> split(const std::string& marked)
{
    const auto bar = marked.find('|');
    std::string text = marked;
    text.erase(bar, 1);
    return {text, static_cast<int>(core::unicode::utf16Length(marked.substr(0, bar)))};
}

} // namespace

TEST_F(AXReplaceEngineTest, ReplacesExactlyTheTypedTextAndPlacesTheCaret)
{
    const std::vector<ReplaceCase> cases = {
        {"two lines with an emoji", "Hi ;sig|", request(";sig", signature), "Hi " + signature + "|"},
        {"typed text in the middle", "a;sig|b", request(";sig", "X"), "aX|b"},
        // The trailing space and two characters lie after the caret; the emoji
        // counts as one character but two units.
        {"caret back over an emoji", "x;sig|", request(";sig", signature, " ", 2),
         "x" + std::string("Best,\nAnn|") + " \U0001F642 "},
        {"flag emoji in the typed text", "\U0001F1EB\U0001F1F7;f|!", request("\U0001F1EB\U0001F1F7;f", "France"),
         "France|!"},
        {"combining mark before the typed text", "e\u0301;d|", request(";d", "done"), "e\u0301done|"},
        {"only removes", "keep;x|", request(";x", ""), "keep|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [before, caret] = split(c.before);
        field.setText(before, caret);
        field.field().calls.clear();
        const auto outcome = expand(c.request);
        ASSERT_TRUE(outcome && outcome->succeeded()) << reasonOf(outcome);
        const auto [after, expectedCaret] = split(c.after);
        EXPECT_EQ(field.text(), after);
        EXPECT_EQ(field.selectedRange(), (TextRange{expectedCaret, 0}));
        // With nothing after the caret it is not moved once the edit is in.
        if (c.request.caretBack() == 0) {
            EXPECT_EQ(field.field().calls.size(), 1u);
        }
    }
}

// The element the gate has just looked up is edited without asking the
// application for the focus again.
TEST_F(AXReplaceEngineTest, AnElementLookedUpAlreadyIsUsedAsGiven)
{
    field.setText("Hi ;sig", 7);
    source.clear();
    auto r = request(";sig", "Best");
    r.focused = std::make_shared<FakeFocusedElement>(field);
    const auto outcome = expand(r);
    ASSERT_TRUE(outcome && outcome->succeeded()) << reasonOf(outcome);
    EXPECT_EQ(field.text(), "Hi Best");
    EXPECT_EQ(source.requests(), 0);
}

TEST_F(AXReplaceEngineTest, CaretBackHoldsEvenWhenTheToolkitMovesTheCaretToTheEnd)
{
    field.field().caretToEndAfterEdit = true;
    field.setText("a;sigb", 5);
    const auto outcome = expand(request(";sig", "Dear ,", "", 1));
    ASSERT_TRUE(outcome && outcome->succeeded()) << reasonOf(outcome);
    EXPECT_EQ(field.text(), "aDear ,b");
    EXPECT_EQ(field.selectedRange(), (TextRange{6, 0}));
}

TEST_F(AXReplaceEngineTest, EveryRefusalHasItsReasonAndLeavesTheTextAlone)
{
    struct Refusal {
        const char* name;
        std::function<void(FakeFocusedElement::Field&)> arrange;
        std::string typed;
        std::string reason;
        // Where the caret must be afterwards, when the engine touched it.
        std::optional<int> caretAfter;
    };
    const std::vector<Refusal> refusals = {
        {"no text interface",
         [](auto& f) {
             f.role = "push button";
             f.hasText = false;
         },
         ";sig", "push button does not expose kAXSelectedTextRange", std::nullopt},
        {"caret too near the start",
         [](auto& f) {
             f.selection = {2, 0};
         },
         "abc", "caret at 2, cannot select 3 units back", std::nullopt},
        // A flag is one character but four units.
        {"flag counts four units",
         [](auto& f) {
             f.selection = {3, 0};
         },
         "\U0001F1EB\U0001F1F7", "caret at 3, cannot select 4 units back", std::nullopt},
        {"range refused", [](auto& f) { f.refuseReplace = FocusedElement::ReplaceStatus::rangeRefused; }, ";sig",
         "text refused kAXSelectedTextRange", std::nullopt},
        {"text refused", [](auto& f) { f.refuseReplace = FocusedElement::ReplaceStatus::textRefused; }, ";sig",
         "text refused kAXSelectedText", 8},
        {"password field",
         [](auto& f) {
             f.role = "password text";
             f.secure = true;
         },
         ";sig", "password text is a secure text field", std::nullopt},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        FakeFocusedElement fresh;
        source.set(fresh);
        fresh.setText("abcd;sig");
        r.arrange(fresh.field());
        const auto outcome = expand(request(r.typed, signature));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind(), ExpansionOutcome::Kind::unsupported);
        EXPECT_EQ(reasonOf(outcome), r.reason);
        EXPECT_EQ(fresh.text(), "abcd;sig");
        if (r.caretAfter) {
            EXPECT_EQ(fresh.field().selection, (TextRange{*r.caretAfter, 0}));
        }
    }

    source.clear();
    EXPECT_EQ(reasonOf(expand(request(";sig", signature))), "no focused element");
}

// A window that selects all its text as it takes the focus back (a GTK
// entry after a fill-in form, on a busy machine) showed the selection
// starting at 0: the caret read as 0, and the key engine after this one
// sent its BackSpaces into the selection, deleting everything the user had
// typed. A selection means the text is not as typed: nothing is replaced,
// and no other engine tries.
TEST_F(AXReplaceEngineTest, SelectedTextIsNeverReplacedNorLeftToAnotherEngine)
{
    for (const TextRange selection : {TextRange{0, 8}, TextRange{4, 4}, TextRange{7, 1}}) {
        SCOPED_TRACE(std::to_string(selection.location) + "+" + std::to_string(selection.length));
        FakeFocusedElement fresh;
        source.set(fresh);
        fresh.setText("abcd;sig");
        fresh.field().selection = selection;
        const auto outcome = expand(request(";sig", signature));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind(), ExpansionOutcome::Kind::failed);
        EXPECT_EQ(reasonOf(outcome), "text holds a selection; nothing replaced");
        EXPECT_EQ(fresh.text(), "abcd;sig");
        EXPECT_EQ(fresh.field().selection, selection);
    }
}

TEST_F(AXReplaceEngineTest, AnEditThatNeverShowsIsCheckedFourTimesAndTheCaretGoesBack)
{
    field.field().ignoresEdits = true;
    field.setText("Hi ;sig there", 7);
    std::optional<ExpansionOutcome> outcome;
    engine.expand(request(";sig", signature), [&](ExpansionOutcome o) { outcome = std::move(o); });

    // One read before the edit, then a check at once and after 6, 12 and 72 ms.
    EXPECT_EQ(field.field().valueReads, 2);
    scheduler.advance(6ms);
    EXPECT_EQ(field.field().valueReads, 3);
    scheduler.advance(6ms);
    EXPECT_EQ(field.field().valueReads, 4);
    scheduler.advance(59ms);
    EXPECT_EQ(field.field().valueReads, 4);
    EXPECT_FALSE(outcome);
    scheduler.advance(1ms);
    EXPECT_EQ(field.field().valueReads, 5);

    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind(), ExpansionOutcome::Kind::unsupported);
    EXPECT_EQ(reasonOf(outcome), "text accepted the set but its value did not change");
    EXPECT_EQ(field.field().selection, (TextRange{7, 0}));
    EXPECT_EQ(field.text(), "Hi ;sig there");
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(AXReplaceEngineTest, AnEditThatShowsLateIsVerifiedOnALaterCheck)
{
    // The edit shows on the third read: the read before, the first check,
    // then the second check 6 ms later.
    field.field().editShowsAfterReads = 2;
    field.setText("Hi ;sig");
    std::optional<ExpansionOutcome> outcome;
    engine.expand(request(";sig", signature), [&](ExpansionOutcome o) { outcome = std::move(o); });
    EXPECT_FALSE(outcome);
    scheduler.advance(6ms);
    ASSERT_TRUE(outcome && outcome->succeeded()) << reasonOf(outcome);
    EXPECT_DOUBLE_EQ(outcome->milliseconds(), 6.0);
    EXPECT_EQ(field.text(), "Hi " + signature);
}

// Proof means the text around the caret reads as expected; a value that
// cannot be read, or holds the snippet somewhere else, proves nothing.
TEST_F(AXReplaceEngineTest, VerificationNeedsTheExpectedTextAroundTheCaret)
{
    struct Case {
        const char* name;
        std::function<void(FakeFocusedElement::Field&)> arrange;
        ExpansionOutcome::Kind kind;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"value cannot be read", [](auto& f) { f.valueReadable = false; }, ExpansionOutcome::Kind::failed,
         "text accepted the set but its value cannot be read back"},
        {"snippet lands at the end, abbreviation stays",
         [](auto& f) {
             f.rewrite = [](std::u16string& t) { t = u"Hi ;sig there" + core::unicode::toUtf16(signature); };
         },
         ExpansionOutcome::Kind::failed, "text changed its value, but not into the expected text"},
        {"value changed elsewhere only", [](auto& f) { f.rewrite = [](std::u16string& t) { t = u"HI ;sig there"; }; },
         ExpansionOutcome::Kind::failed, "text changed its value, but not into the expected text"},
        {"text after the caret lost", [](auto& f) { f.rewrite = [](std::u16string& t) { t.resize(t.size() - 6); }; },
         ExpansionOutcome::Kind::failed, "text changed its value, but not into the expected text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFocusedElement fresh;
        source.set(fresh);
        fresh.setText("Hi ;sig there", 7);
        c.arrange(fresh.field());
        const auto outcome = expand(request(";sig", signature));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind(), c.kind);
        EXPECT_EQ(reasonOf(outcome), c.reason);
    }
}

TEST_F(AXReplaceEngineTest, CheckComparesWithoutABeforeValue)
{
    using Check = AXReplaceEngine::Check;
    const AXReplaceEngine::Expectation expected{std::nullopt, ";sig", "Best", 3};
    EXPECT_EQ(AXReplaceEngine::check(std::string("Hi Best!"), expected), Check::verified);
    EXPECT_EQ(AXReplaceEngine::check(std::string("Hi ;sig!"), expected), Check::unchanged);
    EXPECT_EQ(AXReplaceEngine::check(std::string("Hi !Best"), expected), Check::wrong);
    EXPECT_EQ(AXReplaceEngine::check(std::nullopt, expected), Check::unreadable);
    // A rich-text widget reads its line breaks back as paragraph separators.
    const AXReplaceEngine::Expectation twoLines{std::string("x;s"), ";s", "a\nb", 1};
    EXPECT_EQ(AXReplaceEngine::check(std::string("xa\u2029b"), twoLines), Check::verified);
    // A snippet equal to the abbreviation changes nothing and is still right.
    const AXReplaceEngine::Expectation same{std::string("x;s y"), ";s", ";s", 1};
    EXPECT_EQ(AXReplaceEngine::check(std::string("x;s y"), same), Check::verified);
}

TEST_F(AXReplaceEngineTest, UndoPutsTheTypedTextBack)
{
    field.setText("Hi ;sig there", 7);
    const auto r = request(";sig", signature, " ", 2);
    ASSERT_TRUE(expand(r)->succeeded());
    const UndoRecord record{"AXReplace", r.typedText, r.inserted(), r.caretBack(), std::nullopt, clock.now()};

    const auto outcome = undo(record);
    ASSERT_TRUE(outcome && outcome->succeeded()) << reasonOf(outcome);
    EXPECT_EQ(field.text(), "Hi ;sig there");
    EXPECT_EQ(field.field().selection, (TextRange{7, 0}));
}

TEST_F(AXReplaceEngineTest, UndoRefusals)
{
    const UndoRecord record{"AXReplace", ";sig", signature, 0, std::nullopt, clock.now()};
    field.setText("Best", 2);
    EXPECT_EQ(reasonOf(undo(record)), "caret moved");

    field.setText("Hi " + signature);
    field.field().refuseReplace = FocusedElement::ReplaceStatus::textRefused;
    EXPECT_EQ(reasonOf(undo(record)), "text refused the undo");
    EXPECT_EQ(field.text(), "Hi " + signature);

    field.field().hasText = false;
    EXPECT_EQ(reasonOf(undo(record)), "no focused element with a selection");
    source.clear();
    EXPECT_EQ(reasonOf(undo(record)), "no focused element with a selection");
}

TEST_F(AXReplaceEngineTest, ReplacesOnlyTheAbbreviationAndKeepsWhatWasTypedAfterIt)
{
    struct Case {
        const char* name;
        std::string before; // "|" marks the caret
        std::optional<std::string> ahead;
        // None: the engine gives up and the text stays as it was.
        std::optional<std::string> after;
        std::string keptAhead;
    };
    const std::vector<Case> cases = {
        {"a key typed ahead arrived", "Hi ;sigx|", "x", "Hi Best,x|", "x"},
        {"the second key is still on its way", "Hi ;sigx|", "xy", "Hi Best,x|", "x"},
        {"no key arrived yet", "Hi ;sig|", "x", "Hi Best|,", ""},
        // The user's text after the abbreviation is never overwritten: the
        // text before the caret is not what the listener saw.
        {"the text changed under the expansion", "each Than|", "", std::nullopt, ""},
        {"more was typed than the listener saw", "Hi ;sigxz|", "x", std::nullopt, ""},
        {"a key that acts was typed ahead", "Hi ;sig|", std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTypingAhead ahead;
        ahead.typed = c.ahead;
        AXReplaceEngine withAhead{source, scheduler, clock, &ahead};
        const auto [before, caret] = split(c.before);
        field.setText(before, caret);
        std::optional<ExpansionOutcome> outcome;
        withAhead.expand(request(";sig", "Best,", "", 1), [&](ExpansionOutcome o) { outcome = std::move(o); });
        scheduler.advance(3s);
        ASSERT_TRUE(outcome);
        if (!c.after) {
            EXPECT_EQ(outcome->kind(), ExpansionOutcome::Kind::failed);
            EXPECT_EQ(field.text(), before);
            continue;
        }
        ASSERT_TRUE(outcome->succeeded()) << reasonOf(outcome);
        const auto [after, expectedCaret] = split(c.after.value());
        EXPECT_EQ(field.text(), after);
        EXPECT_EQ(field.selectedRange(), (TextRange{expectedCaret, 0}));
        EXPECT_EQ(outcome->typedAhead(), c.keptAhead);
    }
}

// The keys of the abbreviation reach a busy application late (typed while
// the keyboard was held for the last insertion, they come in one burst):
// the engine looks again for a while before it gives up.
TEST_F(AXReplaceEngineTest, AnAbbreviationTheApplicationShowsLateIsStillReplaced)
{
    const auto [before, caret] = split("Hi ;si|");
    field.setText(before, caret);
    const auto [complete, end] = split("Hi ;sig|");
    scheduler.schedule(150ms, [&, text = complete, at = end] { field.setText(text, at); });
    const auto outcome = expand(request(";sig", "Best,", "", 1));
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(outcome->succeeded()) << reasonOf(outcome);
    EXPECT_EQ(field.text(), "Hi Best,");
}
