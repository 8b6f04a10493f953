// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "ImportersTestSupport.h"
#include "importers/AlfredImporter.h"
#include "importers/CSVImporter.h"
#include "importers/TextReplacementImporter.h"
#include "importers/TypinatorImporter.h"

using namespace typlark;
using namespace typlark::test;
using importers::ImportError;

namespace {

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
    EXPECT_EQ(reader.plan(dir / "Empty.typinatorset").error(), ImportError::notThisFormat("Empty.typinatorset"));
}

TEST(TypinatorImporter, RowsAnywhereInTheTree)
{
    const std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><array>"
                            "<dict><key>abbreviation</key><string>x</string><key>comment</key><string></string>"
                            "<key>nested</key><array><dict><key>abbreviation</key><string>inner</string></dict></array>"
                            "</dict></array><key>b</key><dict><key>deep</key><dict><key>Abbreviation</key>"
                            "<string>y</string><key>text</key><string>Y</string></dict></dict></dict></plist>";
    auto result = importers::TypinatorImporter::planFromData(xml, "S.typinatorset");
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(result->groups[0].snippets.size(), 2u);
    EXPECT_EQ(result->groups[0].snippets[0].label, "");
    EXPECT_EQ(result->groups[0].snippets[1].content, "Y");
    const std::string onlyEmpty = "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><dict><key>abbreviation</key>"
                                  "<string></string></dict></array></plist>";
    auto empty = importers::TypinatorImporter::planFromData(onlyEmpty, "S.typinatorset");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->groups[0].snippets.empty());
}

TEST(AlfredImporter, CollectionWithPrefix)
{
    const importers::AlfredImporter reader;
    auto result = reader.plan(importFixture("alfred/Work.alfredsnippets"));
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(result->format, "Alfred or Raycast");
    ASSERT_EQ(result->groups.size(), 1u);
    EXPECT_EQ(result->groups[0].name, "Work (;;)");
    // Only the two top-level snippet files: no climbing, absolute, linked or
    // nested entry.
    ASSERT_EQ(result->groups[0].snippets.size(), 2u);
    EXPECT_EQ(result->groups[0].snippets[0].abbreviation, ";;sig");
    EXPECT_EQ(result->groups[0].snippets[0].label, "Signature");
    EXPECT_EQ(result->groups[0].snippets[1].abbreviation, ";;addr");
    EXPECT_EQ(result->groups[0].snippets[1].label, "");
}

TEST(AlfredImporter, RaycastFile)
{
    const importers::AlfredImporter reader;
    const auto file = importFixture("alfred/raycast.json");
    EXPECT_TRUE(importers::AlfredImporter::recognises(file));
    auto result = reader.plan(file);
    ASSERT_TRUE(result.ok()) << result.error().message();
    const auto& snippets = result->groups[0].snippets;
    ASSERT_EQ(snippets.size(), 3u);
    EXPECT_EQ(snippets[0].label, "Signature");
    EXPECT_EQ(snippets[1].label, "!num");
    EXPECT_EQ(snippets[2].abbreviation, "");
    EXPECT_EQ(result->groups[0].name, "raycast");

    const auto nested = nlohmann::json::parse(R"({"snippet":"","list":[{"keyword":"a","text":"A"}]})");
    EXPECT_EQ(importers::AlfredImporter::snippets(nested).size(), 1u);
    const auto numeric = nlohmann::json::parse(R"({"keyword":5,"text":"T"})");
    EXPECT_EQ(importers::AlfredImporter::snippets(numeric).at(0).abbreviation, "");
}

TEST(AlfredImporter, SniffLooksAtTheFirst4000Bytes)
{
    TempDir dir;
    writeFile(dir / "late.json", "[" + std::string(4100, ' ') + R"({"keyword":"a","text":"b"}])");
    EXPECT_FALSE(importers::AlfredImporter::recognises(dir / "late.json"));
    writeFile(dir / "early.json", R"([{"keyword":"a","text":"b"}])");
    EXPECT_TRUE(importers::AlfredImporter::recognises(dir / "early.json"));
}

TEST(TextReplacementImporter, Rows)
{
    const importers::TextReplacementImporter reader;
    const auto file = importFixture("textreplacements/Text Substitutions.plist");
    EXPECT_TRUE(reader.canImport(file));
    auto result = reader.plan(file);
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(result->groups[0].name, "Text Replacements");
    ASSERT_EQ(result->groups[0].snippets.size(), 2u);
    EXPECT_EQ(result->groups[0].snippets[0].label, "omw");
    EXPECT_EQ(result->groups[0].snippets[1].label, "A phrase without a shortcut that runs on");
    EXPECT_EQ(result->groups[0].snippets[1].abbreviation, "");

    const std::string dict = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>";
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
    EXPECT_EQ(tsv->groups[0].name, "snippets");

    auto csv = importers::CSVImporter::planFromText(
        "Abbreviation,Snippet,Label,Group\nsig,Best regards,Signature,Work\nshortcut,x\n sig ,Hi\nsp, \n", "t.csv",
        ',');
    ASSERT_TRUE(csv.ok());
    ASSERT_EQ(csv->groups[0].snippets.size(), 3u);
    EXPECT_EQ(csv->groups[0].snippets[0].label, "Signature");
    EXPECT_EQ(csv->groups[0].snippets[1].abbreviation, "sig");
    EXPECT_EQ(csv->groups[0].snippets[2].content, " ");
    EXPECT_EQ(importers::CSVImporter::planFromText("a,b", "t.txt", '\t').error(), ImportError::empty("t.txt"));
}

} // namespace
