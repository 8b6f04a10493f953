// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "ImportersTestSupport.h"
#include "importers/Importers.h"

using namespace typlark;
using namespace typlark::test;
using importers::ImportError;
using importers::Importers;

namespace {

// Format name of the reader Importers::importer picks for a path, or none when it returns null.
std::string chosen(const std::filesystem::path& url)
{
    const auto* reader = Importers::importer(url);
    return reader ? std::string(reader->formatName()) : "none";
}

TEST(Importers, OrderAndNames)
{
    std::vector<std::string> names;
    for (const auto* reader : Importers::all()) {
        names.emplace_back(reader->formatName());
    }
    // This pins both the names and the order all() lists the readers in.
    EXPECT_EQ(names,
              (std::vector<std::string>{"Typlark", "TextExpander", "Typinator", "Espanso", "Alfred or Raycast",
                                        "macOS Text Replacements", "CSV"}));
}

TEST(Importers, Routing)
{
    TempDir dir;
    writeFile(dir / "a.csv", "a,b\n");
    writeFile(dir / "export.json", R"({"snippets":[{"abbreviation":"a","snippet":"b"}]})");
    writeFile(dir / "document.json", R"({"payload":{},"schemaVersion":1})");
    writeFile(dir / "a.tsv", "a\tb\n");
    writeFile(dir / "a.txt", "a\tb\n");
    writeFile(dir / "config.yml", "toggle_key: ALT\n");
    writeFile(dir / "dict.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>");
    writeFile(dir / "TextReplacements.db", "SQLite format 3");
    std::filesystem::create_directories(dir / "Group.textexpander");
    std::filesystem::create_directories(dir / "plain");

    // Each path with the format expected to claim it. A .csv goes to TextExpander while .tsv and
    // .txt go to CSV. No reader claims config.yml without matches, a dictionary plist or a plain
    // folder. The empty Group.textexpander folder and TextReplacements.db are taken on their names
    // alone.
    const std::vector<std::pair<std::filesystem::path, std::string>> cases{
        {dir / "a.csv", "TextExpander"},
        {dir / "export.json", "TextExpander"},
        // Typlark's own export reads back; a document without groups is not one.
        {std::filesystem::path(TYPLARK_TEST_FIXTURES) / "export/two-groups.json", "Typlark"},
        {dir / "document.json", "TextExpander"},
        // Raycast's export goes to the reader that can read it.
        {importFixture("alfred/raycast.json"), "Alfred or Raycast"},
        {importFixture("alfred/Work.alfredsnippets"), "Alfred or Raycast"},
        {importFixture("te/Work.textexpander"), "TextExpander"},
        {importFixture("typinator/Work.typinatorset"), "Typinator"},
        {importFixture("espanso/match/base.yml"), "Espanso"},
        {importFixture("espanso"), "Espanso"},
        {importFixture("textreplacements/Text Substitutions.plist"), "macOS Text Replacements"},
        {dir / "a.tsv", "CSV"},
        {dir / "a.txt", "CSV"},
        {dir / "config.yml", "none"},
        {dir / "dict.plist", "none"},
        {dir / "TextReplacements.db", "macOS Text Replacements"},
        {dir / "Group.textexpander", "TextExpander"},
        {dir / "plain", "none"},
    };
    for (const auto& [url, format] : cases) {
        // The path is printed so a failing case shows which one.
        EXPECT_EQ(chosen(url), format) << url;
    }
    // With no reader, plan fails as notThisFormat with a full sentence naming the file.
    EXPECT_EQ(Importers::plan(dir / "config.yml").error(), ImportError::notThisFormat("config.yml"));
    EXPECT_EQ(Importers::plan(dir / "config.yml").error().message(), "config.yml is not a format Typlark can import.");
    // Being routed is not being read: the claimed .db holds no database and still fails as
    // notThisFormat.
    EXPECT_EQ(Importers::plan(dir / "TextReplacements.db").error(), ImportError::notThisFormat("TextReplacements.db"));
    auto raycast = Importers::plan(importFixture("alfred/raycast.json"));
    ASSERT_TRUE(raycast.ok());
    // Raycast's export plans through the registry too, with its three snippets.
    EXPECT_EQ(raycast->snippetCount(), 3u);
}

} // namespace
