// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <set>

#include "ImportersTestSupport.h"
#include "importers/TextExpanderImporter.h"

using namespace typlark;
using namespace typlark::test;
using importers::ImportError;
using importers::TextExpanderImporter;

namespace {

// One reader shared by all tests in this file; it is const, so only its const plan is used.
const TextExpanderImporter reader;

TEST(TextExpanderImporter, GroupFile)
{
    auto result = reader.plan(importFixture("te/Work.textexpander"));
    ASSERT_TRUE(result.ok()) << result.error().message();
    const auto& plan = result.value();
    EXPECT_EQ(plan.format, "TextExpander");
    // The source drops the .textexpander extension, unlike the CSV export below, which keeps
    // export.csv.
    EXPECT_EQ(plan.source, "Work");
    EXPECT_TRUE(plan.keepsTriggersLiterally);
    ASSERT_EQ(plan.groups.size(), 1u);
    const auto& group = plan.groups[0];
    EXPECT_EQ(group.name, "Work");
    // A single group file gets order 0.
    EXPECT_EQ(group.order, 0);
    EXPECT_EQ(group.timing, core::ExpansionTiming::dropDelimiter);
    EXPECT_EQ(group.snippets.size(), 5u);

    const auto* address = snippetWithAbbreviation(plan, ";addr");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->label, "Address");
    EXPECT_EQ(address->content, "12 Main St\n{date yyyy-MM-dd}");
    // The snippet keeps the UUID from the file, along with its expansion count and creation time.
    EXPECT_EQ(address->id.toString(), "6A1C0E4B-1111-4E6A-9F3B-000000000001");
    EXPECT_EQ(address->expansionCount(), 7);
    EXPECT_EQ(core::iso8601(address->createdAt), "2024-05-01T12:00:00Z");
    EXPECT_TRUE(reasonsFor(plan, address).empty());

    const auto* signature = snippetWithAbbreviation(plan, ";sig");
    ASSERT_TRUE(signature);
    // Rich text comes across and carries one reason.
    ASSERT_TRUE(signature->richText());
    EXPECT_EQ(reasonsFor(plan, signature).size(), 1u);

    const auto* script = snippetWithAbbreviation(plan, ";now");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->content, "date %Y");
    ASSERT_TRUE(script->script());
    EXPECT_EQ(script->script()->language, core::SnippetScript::Language::shell);
    // The script's text becomes content, and the reason is checked word for word.
    EXPECT_EQ(reasonsFor(plan, script),
              std::vector<std::string>{
                  "A Shell snippet in TextExpander. The script came across; turn scripts on in Settings to run it."});
    // Three of five snippets ignore case: the group does, and they follow it;
    // the two case-sensitive ones keep their own mode.
    EXPECT_EQ(group.caseMode, core::CaseMode::ignore);
    EXPECT_EQ(address->caseMode, core::CaseMode::sensitive);
    // An unset caseMode means the snippet follows the group's ignore.
    EXPECT_FALSE(script->caseMode);

    const auto* unnamed = snippetWithAbbreviation(plan, "");
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->content, "Hello {Name}, see you {Due}");
    // Label and content are the same text here, and both keep the two field placeholders.
    EXPECT_EQ(unnamed->label, "Hello {Name}, see you {Due}");
    EXPECT_EQ(unnamed->fields().size(), 2u);
    // The last reason is the one for the missing abbreviation.
    EXPECT_EQ(reasonsFor(plan, unnamed).back(),
              "No abbreviation in TextExpander. Give it one, or reach it from the search palette.");

    // The repeated UUID gets a fresh id, and its reasons follow it.
    const auto* repeat = snippetWithAbbreviation(plan, ";dup");
    ASSERT_TRUE(repeat);
    EXPECT_NE(repeat->id, address->id);
    EXPECT_EQ(reasonsFor(plan, repeat).size(), 1u);
}

TEST(TextExpanderImporter, SettingsFileWithPool)
{
    auto result = reader.plan(importFixture("te/Settings.textexpandersettings"));
    ASSERT_TRUE(result.ok()) << result.error().message();
    const auto& plan = result.value();
    ASSERT_EQ(plan.groups.size(), 2u);
    EXPECT_EQ(plan.groups[0].name, "Chat");
    EXPECT_EQ(plan.groups[0].order, 1);
    // The first group keeps its read-only flag, its pack id and immediate timing.
    EXPECT_TRUE(plan.groups[0].readOnly);
    EXPECT_EQ(plan.groups[0].packID, "te-pack");
    EXPECT_EQ(plan.groups[0].timing, core::ExpansionTiming::immediately);
    EXPECT_EQ(plan.groups[0].snippets.size(), 2u); // the third UUID is not in the pool
    EXPECT_EQ(plan.groups[1].name, "TextExpander 2");
    EXPECT_EQ(plan.groups[1].order, 2);
    EXPECT_EQ(plan.groups[1].snippets[0].content, "On my way {cursor}");

    // Every snippet must have a distinct id, even where groups share pool entries.
    std::set<core::Uuid> ids;
    for (const auto& snippet : planSnippets(plan)) {
        EXPECT_TRUE(ids.insert(snippet.id).second) << "shared pool entry kept one id twice";
    }
}

TEST(TextExpanderImporter, FolderOfGroupFiles)
{
    TempDir dir;
    const auto folder = dir / "Library";
    // The same group file is copied to the top and one folder down, so both depths are walked and
    // the same UUIDs meet twice.
    std::filesystem::create_directories(folder / "Nested.textexpander");
    std::filesystem::copy_file(importFixture("te/Work.textexpander"), folder / "A.textexpander");
    std::filesystem::copy_file(importFixture("te/Work.textexpander"), folder / "Nested.textexpander/B.textexpander");
    // A link back up must not be walked.
    std::filesystem::create_directory_symlink(folder, folder / "Loop.textexpander");
    // A file of another kind in the folder is passed over.
    writeFile(folder / "notes.txt", "ignored");

    auto result = reader.plan(folder);
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(result->source, "Library");
    // Two groups, A then B: the link, the nested folder itself and notes.txt add none.
    ASSERT_EQ(result->groups.size(), 2u);
    EXPECT_EQ(result->groups[0].name, "A");
    EXPECT_EQ(result->groups[1].name, "B");
    std::set<core::Uuid> ids;
    for (const auto& snippet : planSnippets(*result)) {
        // Ids stay distinct though both files hold the same UUIDs.
        EXPECT_TRUE(ids.insert(snippet.id).second);
    }

    std::filesystem::create_directories(dir / "Empty");
    // An empty folder is empty, named by the folder; a missing path is unreadable.
    EXPECT_EQ(reader.plan(dir / "Empty").error(), ImportError::empty("Empty"));
    EXPECT_EQ(reader.plan(dir / "missing.textexpander").error(), ImportError::unreadable("missing.textexpander"));
}

TEST(TextExpanderImporter, CSVExport)
{
    auto result = reader.plan(importFixture("te/export.csv"));
    ASSERT_TRUE(result.ok()) << result.error().message();
    const auto& plan = result.value();
    EXPECT_EQ(plan.source, "export.csv");
    ASSERT_EQ(plan.groups.size(), 2u);
    // Group names come from the export and keep their accents; Français is listed first, with
    // order 1.
    EXPECT_EQ(plan.groups[0].name, "Fran\u00e7ais");
    EXPECT_EQ(plan.groups[0].order, 1);
    const auto& cafe = plan.groups[0].snippets.at(0);
    EXPECT_EQ(cafe.abbreviation, "caf\u00e9");
    EXPECT_EQ(cafe.content, "Un caf\u00e9, s'il vous pla\u00eet");
    EXPECT_EQ(plan.groups[1].name, "Work");
    ASSERT_EQ(plan.groups[1].snippets.size(), 1u);
    EXPECT_EQ(plan.groups[1].snippets[0].label, "ty");
    EXPECT_EQ(plan.groups[1].snippets[0].content, "Thank you {cursor}");
}

TEST(TextExpanderImporter, CSVColumnsAndFallbacks)
{
    // The header cells carry leading spaces and still match, and Notes supplies the label.
    auto header = TextExpanderImporter::planFromCSV("Trigger, Expansion, Notes\nsig,Regards,Mine\n", "Snippets.csv");
    ASSERT_TRUE(header.ok());
    EXPECT_EQ(header->groups[0].name, "Snippets");
    EXPECT_EQ(header->groups[0].snippets.size(), 1u);
    EXPECT_EQ(header->groups[0].snippets[0].label, "Mine");

    // Without a known header the first row is data: a third column gives the label, and a row of
    // two takes its abbreviation d as label.
    auto plain = TextExpanderImporter::planFromCSV("a,b,c\nd,e\n", "x.csv");
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain->groups[0].snippets.size(), 2u);
    EXPECT_EQ(plain->groups[0].snippets[0].label, "c");
    EXPECT_EQ(plain->groups[0].snippets[1].label, "d");

    // Empty text, and a header with one row whose abbreviation is only a space, both give empty.
    EXPECT_EQ(TextExpanderImporter::planFromCSV("", "e.csv").error(), ImportError::empty("e.csv"));
    EXPECT_EQ(TextExpanderImporter::planFromCSV("abbreviation,snippet\n ,x\n", "e.csv").error(),
              ImportError::empty("e.csv"));
}

TEST(TextExpanderImporter, JSONExport)
{
    auto result = reader.plan(importFixture("te/export.json"));
    ASSERT_TRUE(result.ok()) << result.error().message();
    ASSERT_EQ(result->groups.size(), 2u);
    EXPECT_EQ(result->groups[0].name, "Mail");
    EXPECT_EQ(result->groups[0].snippets[0].label, "sig");
    EXPECT_EQ(result->groups[0].snippets[0].content, "Regards");
    EXPECT_EQ(result->groups[1].name, "Home");
    EXPECT_EQ(result->groups[1].snippets[0].content, "{clipboard}");

    // A top-level array works too: the group is named after the file, and the abbreviation " a "
    // is trimmed to a.
    auto array = TextExpanderImporter::planFromJSON(R"([{"abbreviation":" a ","content":"A"},{"x":1}])", "list.json");
    ASSERT_TRUE(array.ok());
    EXPECT_EQ(array->groups[0].name, "list");
    EXPECT_EQ(array->groups[0].snippets[0].abbreviation, "a");
    // Unparsable JSON is notThisFormat, while an object with nothing to import is empty.
    EXPECT_EQ(TextExpanderImporter::planFromJSON("{nope", "bad.json").error(), ImportError::notThisFormat("bad.json"));
    EXPECT_EQ(TextExpanderImporter::planFromJSON("{}", "none.json").error(), ImportError::empty("none.json"));
}

TEST(TextExpanderImporter, PropertyListFaults)
{
    // Bytes that are not a plist, and a plist whose top is an array, are both notThisFormat.
    EXPECT_EQ(TextExpanderImporter::planFromPlist("not a plist", "Work").error(), ImportError::notThisFormat("Work"));
    const std::string array = "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>";
    EXPECT_EQ(TextExpanderImporter::planFromPlist(array, "Work").error(), ImportError::notThisFormat("Work"));
    const std::string emptyGroup = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>snippetsTE2</key>"
                                   "<array><dict><key>label</key><string>x</string></dict></array></dict></plist>";
    // A snippetsTE2 row holding only a label yields nothing, so the group is empty.
    EXPECT_EQ(TextExpanderImporter::planFromPlist(emptyGroup, "Work").error(), ImportError::empty("Work"));
}

} // namespace
