// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "ImportersTestSupport.h"
#include "StoredZip.h"
#include "importers/AlfredImporter.h"
#include "importers/CSVImporter.h"
#include "importers/TextReplacementImporter.h"
#include "importers/TypinatorImporter.h"

using namespace typlark;
using namespace typlark::test;
using importers::ImportError;

namespace {

// A set folder is read with its group named after the set without the extension, while source
// keeps the folder name whole.
TEST(TypinatorImporter, SetWithContentsFolder)
{
    const importers::TypinatorImporter reader;
    auto result = reader.plan(importFixture("typinator/Work.typinatorset"));
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(result->source, "Work.typinatorset");
    ASSERT_EQ(result->groups.size(), 1u);
    EXPECT_EQ(result->groups[0].name, "Work");
    ASSERT_EQ(result->groups[0].snippets.size(), 2u);
    const auto& dear = result->groups[0].snippets[0];
    EXPECT_EQ(dear.content, "Dear {Name},{cursor}");
    EXPECT_EQ(dear.label, "Letter");
    const auto& today = result->groups[0].snippets[1];
    EXPECT_EQ(today.label, "today");
    EXPECT_EQ(reasonsFor(*result, &today).size(), 1u);

    TempDir dir;
    std::filesystem::create_directories(dir / "Empty.typinatorset");
    // A set folder with nothing in it is not taken as an empty import: it is notThisFormat, named
    // by the folder.
    EXPECT_EQ(reader.plan(dir / "Empty.typinatorset").error(), ImportError::notThisFormat("Empty.typinatorset"));
}

TEST(TypinatorImporter, RowsAnywhereInTheTree)
{
    const std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><array>"
                            "<dict><key>abbreviation</key><string>x</string><key>comment</key><string></string>"
                            "<key>nested</key><array><dict><key>abbreviation</key><string>inner</string></dict></array>"
                            "</dict></array><key>b</key><dict><key>deep</key><dict><key>Abbreviation</key>"
                            "<string>y</string><key>text</key><string>Y</string></dict></dict></dict></plist>";
    // planFromData takes the plist bytes and a name, with no file read.
    auto result = importers::TypinatorImporter::planFromData(xml, "S.typinatorset");
    ASSERT_TRUE(result.ok());
    // Two rows come through: x from the array under a, and y from two dictionaries deep under b,
    // found with the key spelled Abbreviation. The dictionary holding inner sits inside x's own
    // nested array and is not counted.
    ASSERT_EQ(result->groups[0].snippets.size(), 2u);
    // x has an empty comment, and its label stays empty.
    EXPECT_EQ(result->groups[0].snippets[0].label, "");
    EXPECT_EQ(result->groups[0].snippets[1].content, "Y");
    const std::string onlyEmpty = "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><dict><key>abbreviation</key>"
                                  "<string></string></dict></array></plist>";
    auto empty = importers::TypinatorImporter::planFromData(onlyEmpty, "S.typinatorset");
    ASSERT_TRUE(empty.ok());
    // A row with an empty abbreviation is dropped, yet the plan stays ok with an empty group
    // instead of an error.
    EXPECT_TRUE(empty->groups[0].snippets.empty());
}

TEST(AlfredImporter, CollectionWithPrefix)
{
    const importers::AlfredImporter reader;
    auto result = reader.plan(importFixture("alfred/Work.alfredsnippets"));
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(result->format, "Alfred or Raycast");
    ASSERT_EQ(result->groups.size(), 1u);
    // The group name carries the collection's keyword prefix in parentheses.
    EXPECT_EQ(result->groups[0].name, "Work (;;)");
    // Only the two top-level snippet files: no climbing, absolute, linked or
    // nested entry.
    ASSERT_EQ(result->groups[0].snippets.size(), 2u);
    // The prefix is put before each keyword.
    EXPECT_EQ(result->groups[0].snippets[0].abbreviation, ";;sig");
    EXPECT_EQ(result->groups[0].snippets[0].label, "Signature");
    EXPECT_EQ(result->groups[0].snippets[1].abbreviation, ";;addr");
    EXPECT_EQ(result->groups[0].snippets[1].label, "");
    // Left-out entries are counted by reason in one sentence.
    EXPECT_EQ(result->notices,
              std::vector<std::string>{"4 entries were left out: 1 in a folder, 2 with names that "
                                       "lead outside the archive, 1 that is a link, not a file."});
}

std::string alfredSnippet(const std::string& keyword, const std::string& text)
{
    // One member's JSON: keyword and snippet as given, with name set to the text as well.
    return nlohmann::json{{"alfredsnippet", {{"keyword", keyword}, {"snippet", text}, {"name", text}}}}.dump();
}

// Alfred writes its collections with the MS-DOS system mark even on macOS,
// where a backslash is a character of a file name: a LaTeX snippet named
// \AA is the member "\AA [uid].json". libarchive reads such a backslash as a
// folder separator.
TEST(AlfredImporter, BackslashesInMemberNamesAreCharacters)
{
    const std::string archive = StoredZip(0)
                                    .add("\\AA [A1].json", alfredSnippet("\\AA", "\u00c5"))
                                    .add("\\frac{a}{b} [F1].json", alfredSnippet("\\frac", "a over b"))
                                    .add("\\\\ [N1].json", alfredSnippet("\\\\", "line break"))
                                    .add("a\\b [B1].json", alfredSnippet("a\\b", "ab"))
                                    .add("plain [P1].json", alfredSnippet("plain", "p"))
                                    .add("..\\up [U1].json", alfredSnippet("up", "climbed"))
                                    .add("C:\\drive [D1].json", alfredSnippet("drive", "drive"))
                                    .add("broken [X1].json", "{not json")
                                    .add("icon.png", "\x89PNG")
                                    .bytes();
    // planFromArchive reads zip bytes held in memory; the name stands for the collection file.
    auto plan = importers::AlfredImporter::planFromArchive(archive, "LaTeX.alfredsnippets");
    ASSERT_TRUE(plan.ok()) << plan.error().message();
    std::vector<std::string> keywords;
    for (const auto& snippet : planSnippets(*plan)) {
        keywords.push_back(snippet.abbreviation);
    }
    EXPECT_EQ(keywords, (std::vector<std::string>{"\\AA", "\\frac", "\\\\", "a\\b", "plain"}));
    EXPECT_EQ(plan->notices,
              std::vector<std::string>{"3 entries were left out: 2 with names that lead outside the "
                                       "archive, 1 not readable as JSON."});

    // The same names from an archiver that writes the Unix mark: a slash
    // is a folder, a backslash a character.
    const std::string unix = StoredZip(3)
                                 .add("\\AA [A1].json", alfredSnippet("\\AA", "\u00c5"))
                                 .add("sub/inner.json", alfredSnippet("inner", "nested"))
                                 .add("/abs.json", alfredSnippet("abs", "absolute"))
                                 .bytes();
    // Under system 3, sub/inner.json counts as in a folder and /abs.json as leading outside, which
    // leaves only \AA.
    auto fromUnix = importers::AlfredImporter::planFromArchive(unix, "Unix.alfredsnippets");
    ASSERT_TRUE(fromUnix.ok()) << fromUnix.error().message();
    ASSERT_EQ(fromUnix->snippetCount(), 1u);
    EXPECT_EQ(fromUnix->groups[0].snippets[0].abbreviation, "\\AA");
    EXPECT_EQ(fromUnix->notices,
              std::vector<std::string>{"2 entries were left out: 1 in a folder, 1 with a name "
                                       "that leads outside the archive."});
}

// A keyword prefix goes only on keywords: the prefix alone would fire the
// snippet that has none.
TEST(AlfredImporter, ASnippetWithoutAKeywordKeepsNone)
{
    // The prefix comes from the snippetkeywordprefix key of the archive's info.plist.
    const std::string archive =
        StoredZip(3)
            .add("info.plist",
                 "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>snippetkeywordprefix</key>"
                 "<string>;;</string></dict></plist>")
            .add("sig [1].json", alfredSnippet("sig", "Best"))
            .add("free [2].json", alfredSnippet("", "Free text"))
            .bytes();
    auto plan = importers::AlfredImporter::planFromArchive(archive, "Work.alfredsnippets");
    ASSERT_TRUE(plan.ok()) << plan.error().message();
    ASSERT_EQ(plan->snippetCount(), 2u);
    EXPECT_EQ(plan->groups[0].snippets[0].abbreviation, ";;sig");
    // An empty keyword stays empty instead of becoming ;; and the notice tells how that snippet
    // can still be reached.
    EXPECT_EQ(plan->groups[0].snippets[1].abbreviation, "");
    EXPECT_EQ(plan->notices,
              std::vector<std::string>{"1 snippet has no keyword: it comes in without an abbreviation, "
                                       "to insert from the search palette."});
}

TEST(AlfredImporter, RaycastFile)
{
    const importers::AlfredImporter reader;
    const auto file = importFixture("alfred/raycast.json");
    // recognises is static and looks at the file alone.
    EXPECT_TRUE(importers::AlfredImporter::recognises(file));
    auto result = reader.plan(file);
    ASSERT_TRUE(result.ok()) << result.error().message();
    const auto& snippets = result->groups[0].snippets;
    ASSERT_EQ(snippets.size(), 3u);
    EXPECT_EQ(snippets[0].label, "Signature");
    EXPECT_EQ(snippets[1].label, "!num");
    EXPECT_EQ(snippets[2].abbreviation, "");
    EXPECT_EQ(result->groups[0].name, "raycast");

    // An object with a list array yields the rows of the list, even though it has a snippet key of
    // its own.
    const auto nested = nlohmann::json::parse(R"({"snippet":"","list":[{"keyword":"a","text":"A"}]})");
    EXPECT_EQ(importers::AlfredImporter::snippets(nested).size(), 1u);
    const auto numeric = nlohmann::json::parse(R"({"keyword":5,"text":"T"})");
    // A keyword that is not a string becomes an empty abbreviation instead of being converted.
    EXPECT_EQ(importers::AlfredImporter::snippets(numeric).at(0).abbreviation, "");
}

TEST(AlfredImporter, SniffReadsTheKeysOfTheFirst64KiB)
{
    TempDir dir;
    // 70000 spaces push the first key past byte 65536, outside the 64 KiB the sniff reads; 60000
    // spaces leave it inside.
    writeFile(dir / "late.json", "[" + std::string(70'000, ' ') + R"({"keyword":"a","text":"b"}])");
    EXPECT_FALSE(importers::AlfredImporter::recognises(dir / "late.json"));
    writeFile(dir / "early.json", "[" + std::string(60'000, ' ') + R"({"keyword":"a","text":"b"}])");
    EXPECT_TRUE(importers::AlfredImporter::recognises(dir / "early.json"));
    // Words in a text are not keys.
    writeFile(dir / "words.json", R"([{"abbreviation":"a","snippet":"{\"keyword\": 1, \"text\": 2}"}])");
    EXPECT_FALSE(importers::AlfredImporter::recognises(dir / "words.json"));
}

TEST(TextReplacementImporter, Rows)
{
    const importers::TextReplacementImporter reader;
    const auto file = importFixture("textreplacements/Text Substitutions.plist");
    // canImport is asked of the reader object, unlike the static recognises.
    EXPECT_TRUE(reader.canImport(file));
    auto result = reader.plan(file);
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(result->groups[0].name, "Text Replacements");
    ASSERT_EQ(result->groups[0].snippets.size(), 2u);
    EXPECT_EQ(result->groups[0].snippets[0].label, "omw");
    EXPECT_EQ(result->groups[0].snippets[1].label, "A phrase without a shortcut that runs on");
    // A phrase without a shortcut keeps an empty abbreviation instead of being dropped.
    EXPECT_EQ(result->groups[0].snippets[1].abbreviation, "");

    const std::string dict = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>";
    // A top-level dictionary is refused as notThisFormat, named by the file.
    EXPECT_EQ(importers::TextReplacementImporter::planFromData(dict, "x.plist").error(),
              ImportError::notThisFormat("x.plist"));
}

TEST(CSVImporter, TablesByExtension)
{
    const importers::CSVImporter reader;
    auto tsv = reader.plan(importFixture("csv/snippets.tsv"));
    ASSERT_TRUE(tsv.ok()) << tsv.error().message();
    ASSERT_EQ(tsv->groups[0].snippets.size(), 2u);
    EXPECT_EQ(tsv->groups[0].snippets[0].abbreviation, "sig");
    EXPECT_EQ(tsv->groups[0].snippets[0].label, "Signature");
    EXPECT_EQ(tsv->groups[0].snippets[1].label, "addr");
    // The group is named after the file without its extension.
    EXPECT_EQ(tsv->groups[0].name, "snippets");

    // The header row is skipped. Of the four rows after it three come through: sig, then " sig "
    // trimmed to sig, then sp with its one-space content kept; shortcut,x is not among them, and
    // both sig rows stay.
    auto csv = importers::CSVImporter::planFromText(
        "Abbreviation,Snippet,Label,Group\nsig,Best regards,Signature,Work\nshortcut,x\n sig ,Hi\nsp, \n", "t.csv",
        ',');
    ASSERT_TRUE(csv.ok());
    ASSERT_EQ(csv->groups[0].snippets.size(), 3u);
    EXPECT_EQ(csv->groups[0].snippets[0].label, "Signature");
    EXPECT_EQ(csv->groups[0].snippets[1].abbreviation, "sig");
    EXPECT_EQ(csv->groups[0].snippets[2].content, " ");
    // The separator is the one the rows use, whatever the extension says.
    auto commas = importers::CSVImporter::planFromText("a,b", "t.txt", '\t');
    ASSERT_TRUE(commas.ok());
    EXPECT_EQ(commas->groups[0].snippets[0].content, "b");
}

} // namespace
