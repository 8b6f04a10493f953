// SPDX-License-Identifier: GPL-3.0-or-later
// Files whose shape once sent them to the wrong reader, or through the right
// one as garbage, each read through the registry as the import sheet reads
// them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ImportersTestSupport.h"
#include "importers/Importers.h"

using namespace typlark;
using namespace typlark::test;
using importers::Importers;

namespace {

// Builds UTF-16 file bytes: first a byte-order mark (FE FF for big-endian, FF FE for
// little-endian), then each 16-bit unit split into its two bytes in that order. For example, 'A'
// (0x0041) gives 00 41 big-endian and 41 00 little-endian. A character past 16 bits, such as
// U+1F600, is already two surrogate units in the view, so it comes out as four bytes.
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

// Builds UTF-32 little-endian bytes after an FF FE 00 00 mark, with each scalar as four bytes,
// lowest first: ü (U+00FC) becomes FC 00 00 00.
std::string utf32le(std::u32string_view text)
{
    // The length is passed because the mark holds NUL bytes. Built from the literal alone, the
    // string would stop after FF FE.
    std::string out("\xFF\xFE\0\0", 4);
    for (const char32_t scalar : text) {
        // Shifts of 0, 8, 16 and 24 take the bytes from low to high.
        for (int shift = 0; shift < 32; shift += 8) {
            out += static_cast<char>((scalar >> shift) & 0xFF);
        }
    }
    return out;
}

// One file written into the shared temporary folder, and what the registry's plan for it must
// give. The file name's extension is part of each case: compare the tab-separated .csv with the
// comma-separated .txt.
struct Shape {
    // Passed to SCOPED_TRACE, so a failing expectation names its case.
    const char* name;
    std::string file;
    std::string bytes;
    // The plan's format, or the refusal's sentence.
    std::string outcome;
    // Expected (abbreviation, content) pairs in group order. Left out, as in every refusal, it
    // expects no snippets at all.
    std::vector<std::pair<std::string, std::string>> snippets = {}; // abbreviation, content
    // Expected notices, compared whole and in order. Left out, the plan must carry none.
    std::vector<std::string> notices = {};
};

TEST(FileShapes, EachFileIsReadAsWhatItIsOrRefusedWithASentence)
{
    // Byte strings with NULs inside are built with an explicit length, such as 14 for the unmarked
    // UTF-16 case, because a literal alone ends at its first NUL. In the lone-surrogate case,
    // after the FF FE mark the unit 0xD800 is stored low byte first and is followed by a newline
    // rather than a second surrogate. The 70,000-character text must come in whole with an empty
    // abbreviation. The two last cases get the same refusal form whether the bytes are a short
    // header or nothing.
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
        {"a Typinator .tyset", "Work.tyset", "bplist00", "Typlark cannot read Typinator's .tyset files."},
        {"a Typinator .typubset", "Shared.typubset", "", "Typlark cannot read Typinator's .typubset files."},
    };
    // One folder holds every case's file. The file names all differ, so no case overwrites
    // another.
    TempDir dir;
    for (const auto& shape : shapes) {
        // Every failure reported until the end of this iteration carries the case's name.
        SCOPED_TRACE(shape.name);
        const auto file = dir / shape.file;
        writeFile(file, shape.bytes);
        auto result = Importers::plan(file);
        // If the plan is refused, its sentence is compared with the outcome. A case that should
        // have been read fails here, because no sentence equals a format name. The reverse mix-up
        // fails below, since no format name equals a sentence.
        if (!result) {
            EXPECT_EQ(result.error().message(), shape.outcome);
            continue;
        }
        EXPECT_EQ(result->format, shape.outcome);
        std::vector<std::pair<std::string, std::string>> snippets;
        // Flattening the groups means the order checked is group order, then order within each
        // group.
        for (const auto& snippet : planSnippets(*result)) {
            snippets.emplace_back(snippet.abbreviation, snippet.content);
        }
        // Comparing whole vectors checks the count, the order and every pair at once.
        EXPECT_EQ(snippets, shape.snippets);
        EXPECT_EQ(result->notices, shape.notices);
        // Only plain tables are checked for flags. For example, the "%" in "50% off" must come in
        // as written and unflagged.
        if (shape.outcome == "CSV") {
            // A plain table carries no macros to note.
            EXPECT_TRUE(result->flagged.empty());
        }
    }
}

// Files that came in garbled or lost entries without a word: each is read
// as written, or refused, and whatever is left out is counted with its
// reason.
TEST(FileShapes, NothingComesInGarbledAndNothingIsLeftOutUnsaid)
{
    // Like Shape, but the bytes come from checked-in fixtures under the importers folder, so the
    // paths carry a folder prefix.
    struct Fixture {
        const char* file;
        // The plan's format, or the refusal's sentence.
        std::string outcome;
        std::vector<std::pair<std::string, std::string>> snippets = {}; // abbreviation, content
        std::vector<std::string> notices = {};
    };
    // Notices count each left-out entry by its reason, singular or plural: three entries split as
    // 2 and 1. A NUL gets a notice of its own, after the one for fields that are not text. A
    // refusal names only the file's last path component, such as unclosed-quote.csv.
    const std::vector<Fixture> fixtures{
        {"csv/backslash-quotes.csv",
         "CSV",
         {{"sc111", R"(<a href="https://example.org/sc111">SC 1.1.1 Non-text content</a>)"},
          {"said", R"(She said "hi", then left.)"},
          {"plain", "No quotes here"}}},
        {"csv/unclosed-quote.csv",
         "Could not read unclosed-quote.csv (the quote that opens a field on line 2 is never closed)."},
        {"csv/cr-only.csv", "CSV", {{"cr", "Carriage"}, {"lf", "Line"}}},
        {"csv/plist-fragment.txt",
         "CSV",
         {{"", "<key>phrase</key>"},
          {"", "<string>Good morning</string>"},
          {"", "<key>shortcut</key>"},
          {"", "<string>gm</string>"}},
         {"4 snippets have no abbreviation: they come in without one, to insert from the search palette."}},
        {"typinator/text-export.txt",
         "text-export.txt is a text export from Typinator, which Typlark cannot read without garbling its line "
         "breaks and macros; it was not imported."},
        {"alfred/raycast-wrong-types.json",
         "Alfred or Raycast",
         {{"!sig", "Best, Ann"}},
         {"3 entries were left out: 2 with fields that are not text, 1 without a text."}},
        {"espanso/wrong-types.yml",
         "Espanso",
         {{":sig", "Best, Ann"}},
         {"4 matches were left out: 3 with fields that are not text, 1 without a trigger."}},
        {"textreplacements/nul.plist",
         "macOS Text Replacements",
         {{"ok", "fine"}},
         {"1 row was left out: 1 with a field that is not text.", "1 snippet was left out: 1 with a NUL character."}},
        {"typinator/Nul.typinatorset",
         "Typinator",
         {{"ok", "fine"}},
         {"1 entry was left out: 1 with a field that is not text.", "1 snippet was left out: 1 with a NUL character."}},
        {"alfred/raycast-nul.json",
         "Alfred or Raycast",
         {{"!ok", "fine"}},
         {"1 snippet was left out: 1 with a NUL character."}},
        {"espanso/nul.yml", "Espanso", {{":ok", "fine"}}, {"2 snippets were left out: 2 with NUL characters."}},
        {"te/nul.json", "TextExpander", {{"ok", "fine"}}, {"1 snippet was left out: 1 with a NUL character."}},
        // Known formats, encoded otherwise or damaged: not "not a format".
        {"espanso/utf16.yml", "Could not read utf16.yml (UTF-16 text; save it as UTF-8 and import it again)."},
        {"te/utf16.json", "Could not read utf16.json (UTF-16 text; save it as UTF-8 and import it again)."},
        {"textreplacements/utf16.plist",
         "Could not read utf16.plist (UTF-16 text; save it as UTF-8 and import it again)."},
        {"te/Truncated.textexpander",
         "Could not read Truncated.textexpander (a damaged property list; it may have been cut short)."},
    };
    for (const auto& fixture : fixtures) {
        SCOPED_TRACE(fixture.file);
        // importFixture joins the relative path under the fixture root, so nothing is written to
        // disk here.
        auto result = Importers::plan(importFixture(fixture.file));
        if (!result) {
            EXPECT_EQ(result.error().message(), fixture.outcome);
            continue;
        }
        EXPECT_EQ(result->format, fixture.outcome);
        std::vector<std::pair<std::string, std::string>> snippets;
        for (const auto& snippet : planSnippets(*result)) {
            snippets.emplace_back(snippet.abbreviation, snippet.content);
        }
        EXPECT_EQ(snippets, fixture.snippets);
        EXPECT_EQ(result->notices, fixture.notices);
    }
}

TEST(FileShapes, TyplarksOwnExportWithANulLeavesThatSnippetOut)
{
    TempDir dir;
    // The exported fixture is read as text so that one abbreviation can be edited in place.
    std::string bytes = readFile(std::filesystem::path(TYPLARK_TEST_FIXTURES) / "export/two-groups.json");
    // The search needs the exact text with one space after the colon. The ASSERT stops the test if
    // the fixture is laid out differently.
    const auto at = bytes.find(R"("abbreviation": "addr")");
    ASSERT_NE(at, std::string::npos);
    // 22 is the length of the text found: 14 for the quoted key, 2 for ": " and 6 for the quoted
    // value. The JSON escape put in its place decodes to a NUL byte inside the abbreviation.
    bytes.replace(at, 22, R"("abbreviation": "a\u0000ddr")");
    writeFile(dir / "nul.json", bytes);
    auto result = Importers::plan(dir / "nul.json");
    // ASSERT keeps result-> from being used on a refusal and prints the refusal's sentence.
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(result->format, "Typlark");
    EXPECT_EQ(result->notices, std::vector<std::string>{"1 snippet was left out: 1 with a NUL character."});
    for (const auto& snippet : planSnippets(*result)) {
        EXPECT_EQ(snippet.abbreviation.find('\0'), std::string::npos);
    }
}

TEST(FileShapes, AnEspansoFoldersPipesAndLinksAreCountedNotOpened)
{
    TempDir dir;
    // The plan is given the parent folder, so the match subfolder is reached by the folder walk.
    const auto match = dir / "espanso" / "match";
    std::filesystem::create_directories(match);
    writeFile(match / "base.yml", "matches:\n  - trigger: \":a\"\n    replace: \"A\"\n");
    writeFile(dir / "elsewhere.yml", "matches:\n  - trigger: \":b\"\n    replace: \"B\"\n");
    // The link points outside the match folder, to a file with a valid match of its own. Since
    // only one snippet may come in, the link must be counted rather than followed.
    std::filesystem::create_symlink(dir / "elsewhere.yml", match / "linked.yml");
    // mkfifo makes a named pipe. Opening one for reading blocks until a writer appears, so a
    // reader that opened it would hang the test.
    ASSERT_EQ(::mkfifo((match / "pipe.yml").c_str(), 0600), 0);
    auto result = Importers::plan(dir / "espanso");
    ASSERT_TRUE(result.ok()) << result.error().message();
    // The one snippet is base.yml's single match.
    EXPECT_EQ(result->snippetCount(), 1u);
    // Both exclusions share one notice, links listed first.
    EXPECT_EQ(result->notices,
              (std::vector<std::string>{"2 files were left out: 1 that is a link, not a file, 1 "
                                        "that is not a regular file."}));
}

TEST(FileShapes, ATableOfMoreThanAHundredThousandRowsIsRefusedWhole)
{
    TempDir dir;
    std::string rows;
    std::string commas = "abbreviation,content\n";
    // i runs from 0 to 100,000 inclusive, so each table gets 100,001 data rows, one past the
    // limit. The comma table also has a header line.
    for (int i = 0; i <= 100'000; ++i) {
        const std::string number = std::to_string(i);
        rows.append("a").append(number).append("\tb\n");
        commas.append("a").append(number).append(",b\n");
    }
    writeFile(dir / "big.tsv", rows);
    writeFile(dir / "big.csv", commas);
    // Tab and comma tables meet the same limit and the same sentence, with the file name put in.
    for (const char* name : {"big.tsv", "big.csv"}) {
        auto result = Importers::plan(dir / name);
        ASSERT_FALSE(result.ok()) << name;
        EXPECT_EQ(result.error().message(),
                  "Could not read " + std::string(name) + " (more than 100,000 rows; split it into smaller files).");
    }
    // The limit itself is read.
    rows.resize(rows.rfind("a100000"));
    // rfind finds the start of the last row, "a100000\tb\n". Cutting there leaves rows a0 through
    // a99999, exactly 100,000.
    writeFile(dir / "full.tsv", rows);
    auto full = Importers::plan(dir / "full.tsv");
    ASSERT_TRUE(full.ok()) << full.error().message();
    // All 100,000 rows come in, so a table at the limit is not refused.
    EXPECT_EQ(full->snippetCount(), 100'000u);
}

} // namespace
