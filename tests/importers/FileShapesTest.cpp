// SPDX-License-Identifier: GPL-3.0-or-later
// Files whose shape once sent them to the wrong reader, or through the right
// one as garbage, each read through the registry as the import sheet reads
// them.
#include <gtest/gtest.h>

#include "ImportersTestSupport.h"
#include "importers/Importers.h"

using namespace typlark;
using namespace typlark::test;
using importers::Importers;

namespace {

std::string utf16(std::u16string_view text, bool bigEndian)
{
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

std::string utf32le(std::u32string_view text)
{
    std::string out("\xFF\xFE\0\0", 4);
    for (const char32_t scalar : text) {
        for (int shift = 0; shift < 32; shift += 8) {
            out += static_cast<char>((scalar >> shift) & 0xFF);
        }
    }
    return out;
}

struct Shape {
    const char* name;
    std::string file;
    std::string bytes;
    // The plan's format, or the refusal's sentence.
    std::string outcome;
    std::vector<std::pair<std::string, std::string>> snippets = {}; // abbreviation, content
    std::vector<std::string> notices = {};
};

TEST(FileShapes, EachFileIsReadAsWhatItIsOrRefusedWithASentence)
{
    const std::vector<Shape> shapes{
        {"UTF-16 with a byte-order mark",
         "utf16.csv",
         utf16(u"abbreviation,content\nsig,Best \U0001F600\naddr,\"12 Main St, Springfield\"\n", false),
         "CSV",
         {{"sig", "Best \U0001F600"}, {"addr", "12 Main St, Springfield"}}},
        {"UTF-16 big-endian", "utf16be.tsv", utf16(u"sig\tCaf\u00e9\n", true), "CSV", {{"sig", "Caf\u00e9"}}},
        {"UTF-32", "utf32.csv", utf32le(U"a,\u00fcber\n"), "CSV", {{"a", "\u00fcber"}}},
        {"UTF-8 with a byte-order mark", "bom.csv", "\xEF\xBB\xBFsig,Hi\n", "CSV", {{"sig", "Hi"}}},
        {"UTF-16 without a mark", "nomark.csv", std::string("s\0i\0g\0,\0H\0i\0\n\0", 14),
         "Could not read nomark.csv (not plain text; save it as UTF-8 text)."},
        {"a lone surrogate", "lone.csv",
         std::string("\xFF\xFE"
                     "a\0,\0\x00\xD8\n\0",
                     10),
         "Could not read lone.csv (not plain text; save it as UTF-8 text)."},
        {"semicolons, with commas in the code",
         "code.csv",
         "abbreviation;snippet;label\nimp;import os, sys;Imports\nmain;if ready: main(a, b);Main\n"
         "ret;return x, y, z;Return\n",
         "CSV",
         {{"imp", "import os, sys"}, {"main", "if ready: main(a, b)"}, {"ret", "return x, y, z"}}},
        {"tabs in a .csv",
         "tabs.csv",
         "sig\tBest, Ann\naddr\t12 Main St\n",
         "CSV",
         {{"sig", "Best, Ann"}, {"addr", "12 Main St"}}},
        {"commas in a .txt", "commas.txt", "sig,Best\naddr,Home\n", "CSV", {{"sig", "Best"}, {"addr", "Home"}}},
        {"lines of code, not a table", "main.csv", "int main() {\n    return 0;\n}\n",
         "Could not read main.csv (no line splits into an abbreviation and a text at a comma, semicolon or tab)."},
        {"five unnamed columns", "five.csv", "a,b,c,d,e\n1,2,3,4,5\n",
         "Could not read five.csv (its lines have 5 fields, not an abbreviation, a text and a label)."},
        {"five named columns",
         "named.csv",
         "Group,Abbreviation,Label,Content,Notes\nWork,sig,Sig,Best,x\n",
         "CSV",
         {{"sig", "Best"}}},
        {"rows left out",
         "gaps.tsv",
         "abbreviation\tcontent\nsig\tHi\nnotext\t\nlonely\n",
         "CSV",
         {{"sig", "Hi"}},
         {"2 rows were left out: 1 without a text, 1 that does not split into an abbreviation and a text."}},
        {"a plain table's percent sign", "plain.csv", "off,50% off\n", "CSV", {{"off", "50% off"}}},
        {"TextExpander's macros", "te.csv", "ty,Thank you %|\n", "TextExpander", {{"ty", "Thank you {cursor}"}}},
        {"Raycast without keywords",
         "raycast.json",
         R"([{"name":"Greeting","text":"Hello"},{"name":"Bye","text":"Goodbye","keyword":""}])",
         "Alfred or Raycast",
         {{"", "Hello"}, {"", "Goodbye"}},
         {"2 snippets have no keyword: they come in without an abbreviation, to insert from the search palette."}},
        {"Raycast with a long first text",
         "long.json",
         R"([{"name":"Long","text":")" + std::string(70'000, 'x') + R"("},{"name":"S","text":"s","keyword":"!s"}])",
         "Alfred or Raycast",
         {{"", std::string(70'000, 'x')}, {"!s", "s"}},
         {"1 snippet has no keyword: it comes in without an abbreviation, to insert from the search palette."}},
        {"TextExpander's JSON naming a text",
         "te.json",
         R"({"snippets":[{"abbreviation":"a","text":"b"}]})",
         "TextExpander",
         {{"a", "b"}}},
        {"a key's name inside a text",
         "words.json",
         R"({"snippets":[{"abbreviation":"k","snippet":"\"keyword\""}]})",
         "TextExpander",
         {{"k", "\"keyword\""}}},
        {"a Typinator .tyset", "Work.tyset", "bplist00",
         "Typlark cannot read Typinator's .tyset files. In Typinator, export the set as text, then import that file."},
        {"a Typinator .typubset", "Shared.typubset", "",
         "Typlark cannot read Typinator's .typubset files. In Typinator, export the set as text, then import that "
         "file."},
    };
    TempDir dir;
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const auto file = dir / shape.file;
        writeFile(file, shape.bytes);
        auto result = Importers::plan(file);
        if (!result) {
            EXPECT_EQ(result.error().message(), shape.outcome);
            continue;
        }
        EXPECT_EQ(result->format, shape.outcome);
        std::vector<std::pair<std::string, std::string>> snippets;
        for (const auto& snippet : planSnippets(*result)) {
            snippets.emplace_back(snippet.abbreviation, snippet.content);
        }
        EXPECT_EQ(snippets, shape.snippets);
        EXPECT_EQ(result->notices, shape.notices);
        if (shape.outcome == "CSV") {
            // A plain table carries no macros to note.
            EXPECT_TRUE(result->flagged.empty());
        }
    }
}

TEST(FileShapes, ATableOfMoreThanAHundredThousandRowsIsRefusedWhole)
{
    TempDir dir;
    std::string rows;
    std::string commas = "abbreviation,content\n";
    for (int i = 0; i <= 100'000; ++i) {
        const std::string number = std::to_string(i);
        rows.append("a").append(number).append("\tb\n");
        commas.append("a").append(number).append(",b\n");
    }
    writeFile(dir / "big.tsv", rows);
    writeFile(dir / "big.csv", commas);
    for (const char* name : {"big.tsv", "big.csv"}) {
        auto result = Importers::plan(dir / name);
        ASSERT_FALSE(result.ok()) << name;
        EXPECT_EQ(result.error().message(),
                  "Could not read " + std::string(name) + " (more than 100,000 rows; split it into smaller files).");
    }
    // The limit itself is read.
    rows.resize(rows.rfind("a100000"));
    writeFile(dir / "full.tsv", rows);
    auto full = Importers::plan(dir / "full.tsv");
    ASSERT_TRUE(full.ok()) << full.error().message();
    EXPECT_EQ(full->snippetCount(), 100'000u);
}

} // namespace
