// SPDX-License-Identifier: GPL-3.0-or-later
// The try-it model on a temporary library: the examples it offers, what a
// key does, the notes, and what it refuses to run.
#include <gtest/gtest.h>

#include "WelcomeFixture.h"
#include "app/welcome/TryItModel.h"
#include "core/AIRequest.h"
#include "core/SnippetScript.h"
#include "core/Unicode.h"

namespace typlark::test {
namespace {

using Note = app::TryItModel::Note;

class TryIt : public WelcomeTest {
protected:
    // Each test fetches this once into m and keeps using it, so text fed by earlier type() calls
    // and the notes they leave carry over into later checks.
    app::TryItModel& model() { return makeState().tryIt(); }

    // Types each character; the first match.
    std::optional<matcher::Match> type(app::TryItModel& m, std::string_view text)
    {
        // Feeds one grapheme at a time, as keys would arrive, and stops at the first match. The
        // rest of the text is not fed, so for ";sig\t" the match comes back on the Tab.
        for (const auto& ch : core::unicode::graphemes(text)) {
            if (auto match = m.feed(ch)) {
                return match;
            }
        }
        return std::nullopt;
    }
};

// Six snippets give four examples. The samples sig, ph and date come first, in that order rather
// than library order. The last slot goes to the shortest other trigger, "x" (one letter), over
// "qq" and "zzzz". Each trigger comes back with ";" in front.
TEST_F(TryIt, ExamplesPreferTheFourSamplesThenTheShortestTriggers)
{
    addGroup("Mine",
             {snippet("zzzz", "a"), snippet("date", "{date}"), snippet("qq", "b"), snippet("ph", "c"),
              snippet("sig", "d"), snippet("x", "e")});
    std::vector<std::string> triggers;
    for (const auto& example : model().examples()) {
        triggers.push_back(example.trigger);
    }
    EXPECT_EQ(triggers, (std::vector<std::string>{";sig", ";ph", ";date", ";x"}));
}

// Snippets with a script, an AI request, rich text or form fields are left out. That leaves ee and
// ff, which have equal lengths and so keep their library order. Each Example pairs a trigger with
// its label.
TEST_F(TryIt, ExamplesKeepLibraryOrderForEqualLengthsAndLeaveOutWhatCannotBeTried)
{
    auto scripted = snippet("aa", "x");
    scripted.rare().script = core::SnippetScript{};
    auto ai = snippet("bb", "x");
    ai.rare().ai = core::AIRequest{};
    auto rich = snippet("cc", "x");
    rich.rare().richText = core::Bytes{'{', '}'};
    auto form = snippet("dd", "{Name}");
    form.rare().fields.push_back(core::FormField{});
    addGroup("Mine", {scripted, ai, rich, form, snippet("ee", "one", "First"), snippet("ff", "two", "Second")});
    const auto examples = model().examples();
    ASSERT_EQ(examples.size(), 2U);
    EXPECT_EQ(examples[0], (app::TryItModel::Example{";ee", "First"}));
    EXPECT_EQ(examples[1], (app::TryItModel::Example{";ff", "Second"}));
}

// An all-false Terminators still reads as Tab, the same as the starting state. The markup form
// wraps each key name in [[ ]].
TEST_F(TryIt, FireKeyWordsFollowTheExpansionKeys)
{
    auto& m = model();
    EXPECT_EQ(m.fireKey(), "Tab");
    EXPECT_EQ(m.fireKeyMarkup(), "[[Tab]]");
    core::Terminators keys;
    keys.tab = true;
    keys.space = true;
    setTerminators(keys);
    EXPECT_EQ(m.fireKey(), "Tab or Space");
    EXPECT_EQ(m.fireKeyMarkup(), "[[Tab]] or [[Space]]");
    setTerminators(core::Terminators{});
    EXPECT_EQ(m.fireKey(), "Tab");
    EXPECT_EQ(m.fireKeyMarkup(), "[[Tab]]");
}

// The abbreviation alone gives no match; the Tab does. swallowsKey means the Tab itself is not
// inserted, and each expansion raises the count by one.
TEST_F(TryIt, TabExpandsAndIsSwallowed)
{
    addGroup("Mine", {snippet("sig", "Best,\nAda", "Signature")});
    auto& m = model();
    m.rebuild();
    EXPECT_FALSE(type(m, ";sig"));
    const auto match = m.feed("\t");
    ASSERT_TRUE(match);
    EXPECT_TRUE(match->swallowsKey);
    EXPECT_FALSE(match->keepsDelimiter);
    const auto expansion = m.expansion(*match);
    ASSERT_TRUE(expansion);
    EXPECT_EQ(expansion->text, "Best,\nAda");
    EXPECT_EQ(m.expansions(), 1);
}

// With Space as a terminator, the snippet's timing decides the result. The delimiter timing keeps
// the space (and reports it as the delimiter), while dropDelimiter does not keep it.
TEST_F(TryIt, SpaceKeepsOrDropsByTiming)
{
    core::Terminators keys;
    keys.space = true;
    setTerminators(keys);
    auto keep = snippet("kk", "kept");
    keep.timing = core::ExpansionTiming::delimiter;
    auto drop = snippet("dd", "dropped");
    drop.timing = core::ExpansionTiming::dropDelimiter;
    addGroup("Mine", {keep, drop});
    auto& m = model();
    auto first = type(m, ";kk ");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->keepsDelimiter);
    EXPECT_EQ(first->delimiter, " ");
    auto second = type(m, ";dd ");
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->keepsDelimiter);
}

// Space is not a terminator by default, so ";sig " fires nothing. The model instead names the
// snippet and the key that would fire it. That missed note lasts only until the next letter is
// fed.
TEST_F(TryIt, AKeyThatDoesNotFireGivesTheMissedNoteUntilTheNextLetter)
{
    addGroup("Mine", {snippet("sig", "Best", "Signature")});
    auto& m = model();
    EXPECT_FALSE(type(m, ";sig "));
    ASSERT_TRUE(m.note());
    EXPECT_EQ(*m.note(),
              (Note{Note::Kind::missed, ";sig is Signature, and [[Space]] does not fire it. Press [[Tab]]."}));
    m.feed("a");
    EXPECT_FALSE(m.note());
}

// The first expansion gets the long note and later ones get the short note. When permission is
// missing, the note says the expansion only worked in this window. All three notes are of the
// worked kind.
TEST_F(TryIt, WorkedNotesFirstLaterAndWithAPermissionMissing)
{
    addGroup("Mine", {snippet("sig", "Best", "Signature")});
    auto& m = model();
    m.expansion(*type(m, ";sig\t"));
    EXPECT_EQ(m.note()->text, "That was Signature, out of your library. It works the same way in any other app.");
    m.expansion(*type(m, ";sig\t"));
    EXPECT_EQ(m.note()->text, "Signature. Keep going, or move on.");
    permitted = false;
    m.expansion(*type(m, ";sig\t"));
    EXPECT_EQ(m.note()->text, "That worked in Typlark's own field. Other apps need step 2 first.");
    EXPECT_EQ(m.note()->kind, Note::Kind::worked);
    EXPECT_EQ(m.expansions(), 3);
    // A worked note stays through plain typing.
    m.feed("x");
    EXPECT_TRUE(m.note());
}

TEST_F(TryIt, RefusesScriptsAIAndSnippetsThatAreGone)
{
    auto scripted = snippet("sh", "echo hi", "Shell");
    scripted.rare().script = core::SnippetScript{};
    auto ai = snippet("ask", "hi", "Ask");
    ai.rare().ai = core::AIRequest{};
    auto gone = snippet("gone", "bye", "Gone");
    addGroup("Mine", {scripted, ai, gone});
    auto& m = model();
    struct Case {
        std::string typed;
        std::string note;
    };
    const std::vector<Case> cases{
        {";sh\t",
         "Shell runs a shell script. Scripts stay off until you turn them on, and they never run in this window."},
        {";ask\t",
         "Ask asks an AI model, which costs a call to your own key. Try it in a real field once you have set one "
         "up."},
        {";gone\t", "That snippet is not in your library anymore."},
    };
    // Removed after the model was built, so ";gone" still matches; only the expansion looks the
    // snippet up and refuses it.
    store.removeSnippet(gone.id);
    // A refused expansion returns nothing, sets a refused note and is not counted, so the total
    // stays 0.
    for (const auto& c : cases) {
        const auto match = type(m, c.typed);
        ASSERT_TRUE(match) << c.typed;
        EXPECT_FALSE(m.expansion(*match)) << c.typed;
        EXPECT_EQ(*m.note(), (Note{Note::Kind::refused, c.note}));
    }
    EXPECT_EQ(m.expansions(), 0);
}

// The include is found by label, "GREETING LINE" matching "Greeting line". For "ab{cursor}cd" the
// marker is removed, giving "abcd", and the caret sits 2 characters from the end, just after "ab".
TEST_F(TryIt, RendersTheClipboardIncludesByLabelInAnyCaseAndTheCaret)
{
    clipboard = "from the clipboard";
    addGroup("Mine",
             {snippet("cb", "[{clipboard}]"), snippet("inc", "Hi {snippet:GREETING LINE}!"),
              snippet("hello", "hello there", "Greeting line"), snippet("car", "ab{cursor}cd")});
    auto& m = model();
    EXPECT_EQ(m.expansion(*type(m, ";cb\t"))->text, "[from the clipboard]");
    EXPECT_EQ(m.expansion(*type(m, ";inc\t"))->text, "Hi hello there!");
    const auto caret = m.expansion(*type(m, ";car\t"));
    EXPECT_EQ(caret->text, "abcd");
    EXPECT_EQ(caret->caretFromEnd, 2);
}

TEST_F(TryIt, BackspaceShortensTheTypedTextAndResetForgetsIt)
{
    addGroup("Mine", {snippet("sig", "Best")});
    auto& m = model();
    type(m, ";sigx");
    // Removes the stray "x", so the matcher holds ";sig" again and the Tab that follows fires.
    m.backspace(1);
    EXPECT_EQ(m.matcherText(), ";sig");
    EXPECT_TRUE(m.feed("\t"));
    type(m, ";si");
    m.resetMatcher();
    EXPECT_EQ(m.matcherText(), "");
}

// Tokens count requests, so two identical requests still differ: after two, the token is 2 while
// the text stays ";sig". Calling typed() sets a hint telling the user to press the fire key.
TEST_F(TryIt, ClearAndTypeRequestsRaiseTheirTokens)
{
    auto& m = model();
    m.setNote(Note{Note::Kind::worked, "x"});
    m.clear();
    EXPECT_EQ(m.clearToken(), 1);
    EXPECT_FALSE(m.note());
    m.requestType(";sig");
    m.requestType(";sig");
    EXPECT_EQ(m.typeRequest().token, 2);
    EXPECT_EQ(m.typeRequest().text, ";sig");
    m.typed(";sig");
    EXPECT_EQ(*m.note(), (Note{Note::Kind::hint, ";sig is in the field. Now press [[Tab]]."}));
}

TEST_F(TryIt, OpensAnEmptyPageInAPrivateFolderAndRecordsIt)
{
    auto& m = model();
    ASSERT_TRUE(m.canOpenTextEditor());
    m.openTextEditor();
    ASSERT_EQ(editor.opened.size(), 1U);
    const auto& file = editor.opened.front();
    EXPECT_EQ(file.filename(), "Try Typlark.txt");
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), 0U);
    // The folder must grant nothing to group or others; only the owner's bits may be set.
    const auto perms = std::filesystem::status(file.parent_path()).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    EXPECT_EQ(messages("window"), (std::vector<std::string>{"welcome: opened a text editor to try an expansion"}));

    // Without an editor, the model reports that it cannot open one, and openTextEditor opens
    // nothing, so the list still holds one file.
    editor.editor.reset();
    EXPECT_FALSE(m.canOpenTextEditor());
    m.openTextEditor();
    EXPECT_EQ(editor.opened.size(), 1U);
}

} // namespace
} // namespace typlark::test
