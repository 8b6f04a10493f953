// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetFixture.h"

#include "app/editor/sheets/GroupSettingsLogic.h"

namespace typlark::test {
namespace {

// One row of the prefix table: the library's global prefix, the group's prefix mode and stored
// prefix, the abbreviations of the group's snippets in order, and the sentence expected back.
struct PrefixCase {
    const char* name;
    std::string globalPrefix;
    core::PrefixMode mode;
    std::string groupPrefix;
    std::vector<std::string> abbreviations;
    std::string expected;
};

// The rows show how the sentence is built: the active prefix is joined to the first nonempty
// abbreviation. With no snippet, or only empty abbreviations, it falls back to "sig". Custom mode
// uses the group's own "!!", none drops the stored "!!" entirely, and an empty global prefix
// leaves the abbreviation bare.
TEST(GroupSettingsTexts, PrefixDetailUsesTheGroupsPrefixAndFirstAbbreviation)
{
    const std::vector<PrefixCase> cases{
        {"global, no snippet", ";", core::PrefixMode::global, "", {}, "Type ;sig to fire it."},
        {"empty global prefix", "", core::PrefixMode::global, "", {"addr"}, "Type addr to fire it."},
        {"own prefix, first abbreviation empty",
         ";",
         core::PrefixMode::custom,
         "!!",
         {"", "addr"},
         "Type !!addr to fire it."},
        {"no prefix keeps the stored one aside", ";", core::PrefixMode::none, "!!", {"sig2"}, "Type sig2 to fire it."},
        {"only empty abbreviations", ";", core::PrefixMode::global, "", {"", ""}, "Type ;sig to fire it."},
    };
    // Each row gets fresh settings and a fresh group, so nothing carries over from the row before.
    // The row's name is streamed into the failure message to identify which row failed.
    for (const auto& c : cases) {
        core::Settings settings;
        settings.globalPrefix = c.globalPrefix;
        core::SnippetGroup group;
        group.prefixMode = c.mode;
        group.prefix = c.groupPrefix;
        for (const auto& abbreviation : c.abbreviations) {
            // Only the abbreviation varies between snippets, and the vector's order sets which one
            // counts as first.
            group.snippets.push_back(makeSnippet("x", abbreviation));
        }
        EXPECT_EQ(app::prefixDetail(group, settings), c.expected) << c.name;
    }
}

// The option title puts a set global prefix in parentheses. An empty prefix reads "none set"
// rather than showing empty parentheses.
TEST(GroupSettingsTexts, GlobalOptionNamesThePrefixOrSaysNoneIsSet)
{
    core::Settings settings;
    // assign(1, ';') makes the one-character prefix ";".
    settings.globalPrefix.assign(1, ';');
    EXPECT_EQ(app::globalPrefixTitle(settings), "Global (;)");
    settings.globalPrefix.clear();
    EXPECT_EQ(app::globalPrefixTitle(settings), "Global (none set)");
}

// Only snippets whose rich text is set are counted. The wording changes at zero ("No snippet"),
// one ("1 snippet … carries") and more ("3 snippets … carry").
TEST(GroupSettingsTexts, RichTextDetailCountsFormattedSnippets)
{
    core::SnippetGroup group;
    group.snippets = {makeSnippet("a"), makeSnippet("b"), makeSnippet("c"), makeSnippet("d")};
    EXPECT_EQ(app::richTextDetail(group), "No snippet here carries formatting.");
    // A single byte of rich text is already enough for a snippet to count as formatted.
    group.snippets[0].rare().richText = core::Bytes{'{'};
    EXPECT_EQ(app::richTextDetail(group), "1 snippet here carries formatting.");
    group.snippets[1].rare().richText = core::Bytes{'{'};
    group.snippets[2].rare().richText = core::Bytes{'{'};
    // Three of the four snippets now carry formatting, which gives the plural wording; the fourth
    // snippet stays unformatted.
    EXPECT_EQ(app::richTextDetail(group), "3 snippets here carry formatting.");
}

// Builds a key set from its four flags and custom characters, taken in the order tab, space,
// newline, punctuation, custom. Each test row then fits on one line.
core::Terminators keys(bool tab, bool space, bool newline, bool punctuation, std::string custom = {})
{
    core::Terminators made;
    made.tab = tab;
    made.space = space;
    made.newline = newline;
    made.punctuation = punctuation;
    made.custom = std::move(custom);
    return made;
}

// Listing rules: a single key stands alone, two keys are joined by "or", and three take commas and
// ", and". No key at all reads "nothing". Tab, Space and Return are wrapped in [[ ]] only in the
// detail. Punctuation and custom characters appear as plain words in both the title and the
// detail.
TEST(GroupSettingsTexts, ExpansionKeysOptionAndDetailFollowTheLibrarysKeys)
{
    struct Case {
        core::Terminators keys;
        std::string title;
        std::string detail;
    };
    // The detail is always lead + list + tail; the lead links to the expansion settings page.
    const std::string lead = "[Settings](typlark://settings/expansion) says ";
    const std::string tail = ". This group can answer to something else.";
    const std::vector<Case> cases{
        {keys(true, false, false, false, ""), "Settings: Tab", lead + "[[Tab]]" + tail},
        {keys(true, true, false, false, ""), "Settings: Tab or Space", lead + "[[Tab]] or [[Space]]" + tail},
        {keys(true, true, true, false, ""), "Settings: Tab, Space, and Return",
         lead + "[[Tab]], [[Space]], and [[Return]]" + tail},
        {keys(false, false, false, false, ""), "Settings: nothing", lead + "nothing" + tail},
        {keys(false, false, false, true, "#"), "Settings: punctuation or #", lead + "punctuation or #" + tail},
    };
    for (const auto& c : cases) {
        core::Settings settings;
        settings.terminators = c.keys;
        EXPECT_EQ(app::libraryKeysTitle(settings), c.title);
        EXPECT_EQ(app::libraryKeysDetail(settings), c.detail);
    }
}

// The fixture stores a group "Work" at order 1 with one snippet "sig", and binds to it. groupID is
// declared before binding, so it is initialised first, and the binding receives a real id.
class GroupSettingsBindingTest : public SheetTest {
protected:
    GroupSettingsBindingTest()
        : groupID(addGroup("Work", 1, {makeSnippet("Sig", "sig")}))
        , binding(services(), groupID)
    {
    }

    // This dereferences the store's result, so it is only valid while the group exists. The
    // removal test calls store.group directly instead.
    core::SnippetGroup stored() const { return *store.group(groupID); }

    core::Uuid groupID;
    app::GroupSettingsBinding binding;
};

// The list order matters. setOwnKey dereferences the stored terminators, which exist only after
// "own keys" has run. "excluded removed" undoes "excluded", so the final list is empty.
TEST_F(GroupSettingsBindingTest, EachChangeIsOneGroupWriteAndOneRebuild)
{
    const std::vector<std::pair<const char*, std::function<void()>>> writes{
        {"name", [&] { binding.setName("Clients"); }},
        {"prefix mode", [&] { binding.setPrefixMode(core::PrefixMode::custom); }},
        {"prefix", [&] { binding.setPrefix("!!"); }},
        {"timing", [&] { binding.setTiming(core::ExpansionTiming::immediately); }},
        {"case", [&] { binding.setCaseMode(core::CaseMode::adapt); }},
        {"plain text", [&] { binding.setPlainTextOnly(false); }},
        {"own keys", [&] { binding.setUsesLibraryKeys(false); }},
        {"one key", [&] { binding.setOwnKey(*stored().terminators, &core::Terminators::space, true); }},
        {"excluded", [&] { binding.addExcluded("org.gnome.gedit"); }},
        {"excluded removed", [&] { binding.removeExcluded("org.gnome.gedit"); }},
    };
    // Counters are read before each write, so each step is measured on its own: exactly one group
    // change and one rebuild per setter.
    for (const auto& [name, write] : writes) {
        const int changesBefore = groupChanges();
        const int rebuildsBefore = link.rebuilds;
        write();
        EXPECT_EQ(groupChanges() - changesBefore, 1) << name;
        EXPECT_EQ(link.rebuilds - rebuildsBefore, 1) << name;
    }
    // The final group holds the sum of every write above.
    const auto group = stored();
    EXPECT_EQ(group.name, "Clients");
    EXPECT_EQ(group.prefixMode, core::PrefixMode::custom);
    EXPECT_EQ(group.prefix, "!!");
    EXPECT_EQ(group.timing, core::ExpansionTiming::immediately);
    EXPECT_EQ(group.caseMode, core::CaseMode::adapt);
    EXPECT_FALSE(group.plainTextOnly);
    ASSERT_TRUE(group.terminators);
    EXPECT_TRUE(group.terminators->space);
    // The id added by "excluded" was taken out again by "excluded removed".
    EXPECT_TRUE(group.excludedApps.empty());
    // What the sheet never writes stays.
    EXPECT_EQ(group.order, 1);
    EXPECT_EQ(group.snippets.size(), 1u);
}

// Empty text is neither rejected nor replaced by a default.
TEST_F(GroupSettingsBindingTest, EmptyNameAndPrefixAreStoredAsTyped)
{
    binding.setName("");
    binding.setPrefix("");
    EXPECT_EQ(stored().name, "");
    EXPECT_EQ(stored().prefix, "");
}

// Switching to its own keys copies the library's keys at that moment, "§" included. Switching back
// clears them. Switching to its own keys again copies the library's newer keys.
TEST_F(GroupSettingsBindingTest, ItsOwnKeysCopyTheLibrarysKeysAndTheFirstOptionClearsThem)
{
    store.editSettings([](core::Settings& s) { s.terminators = {true, false, false, false, "§"}; });
    binding.setUsesLibraryKeys(false);
    EXPECT_EQ(stored().terminators, (core::Terminators{true, false, false, false, "§"}));

    // A toggle keeps the custom characters it never shows.
    binding.setOwnKey(*stored().terminators, &core::Terminators::tab, false);
    // setOwnKey starts from the keys passed in and changes only the member named by the
    // pointer-to-member. That is why "§" survives both toggles.
    binding.setOwnKey(*stored().terminators, &core::Terminators::newline, true);
    EXPECT_EQ(stored().terminators, (core::Terminators{false, false, true, false, "§"}));

    binding.setUsesLibraryKeys(true);
    // Using the library's keys again leaves the group with no stored key set at all.
    EXPECT_FALSE(stored().terminators);

    store.editSettings([](core::Settings& s) { s.terminators = {false, true, false, true, ""}; });
    binding.setUsesLibraryKeys(false);
    EXPECT_EQ(stored().terminators, (core::Terminators{false, true, false, true, ""}));
}

// Each toggle starts from the freshly stored keys, so the clears build on one another. The empty
// set stays stored instead of falling back to the library's keys.
TEST_F(GroupSettingsBindingTest, ClearingEveryKeyIsStored)
{
    binding.setUsesLibraryKeys(false);
    for (const auto& toggle : app::groupKeyToggles()) {
        binding.setOwnKey(*stored().terminators, toggle.flag, false);
    }
    ASSERT_TRUE(stored().terminators);
    EXPECT_TRUE(stored().terminators->isEmpty());
}

// Adding keeps the first-added order and ignores a repeated id. Removing strips every copy of an
// id.
TEST_F(GroupSettingsBindingTest, ExcludedAppsAreAddedOnceAndRemovedInEveryCopy)
{
    binding.addExcluded("org.gnome.gedit");
    binding.addExcluded("firefox");
    binding.addExcluded("org.gnome.gedit");
    EXPECT_EQ(stored().excludedApps, (std::vector<std::string>{"org.gnome.gedit", "firefox"}));

    // A list written elsewhere may hold an id twice.
    auto group = stored();
    // store.update writes the list straight to the store, so the duplicate "firefox" reaches the
    // binding untouched.
    group.excludedApps = {"firefox", "org.gnome.gedit", "firefox"};
    store.update(group);
    binding.removeExcluded("firefox");
    EXPECT_EQ(stored().excludedApps, (std::vector<std::string>{"org.gnome.gedit"}));
}

// The group's caseMode is set to sensitive before the group is removed. read() reporting ignore
// proves the binding returns defaults, not a stale copy.
TEST_F(GroupSettingsBindingTest, AGroupThatLeftReadsDefaultsAndWritesNothing)
{
    auto group = stored();
    group.caseMode = core::CaseMode::sensitive;
    store.update(group);
    store.removeGroup(groupID);
    const int changesBefore = groupChanges();
    const int rebuildsBefore = link.rebuilds;

    EXPECT_FALSE(binding.exists());
    const auto read = binding.read();
    EXPECT_EQ(read.name, "");
    EXPECT_EQ(read.prefixMode, core::PrefixMode::global);
    EXPECT_EQ(read.caseMode, core::CaseMode::ignore);
    EXPECT_TRUE(read.plainTextOnly);
    EXPECT_TRUE(read.snippets.empty());

    // None of these writes may recreate the group or trigger a rebuild.
    binding.setName("Back");
    binding.addExcluded("firefox");
    binding.setUsesLibraryKeys(false);
    EXPECT_EQ(groupChanges(), changesBefore);
    EXPECT_EQ(link.rebuilds, rebuildsBefore);
    EXPECT_FALSE(store.group(groupID));
}

} // namespace
} // namespace typlark::test
