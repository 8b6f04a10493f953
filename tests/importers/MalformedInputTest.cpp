// SPDX-License-Identifier: GPL-3.0-or-later
// Every reader against broken and hostile input: each gives its sentence,
// and none touches the library folder.
#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>

#include "ImportersTestSupport.h"
#include "importers/Importers.h"

using namespace typlark;
using namespace typlark::test;
using importers::ImportError;
using importers::Importers;
using Code = ImportError::Code;

namespace {

// Brackets opened depth times, then closed as often: deepJson(3) is "[[[]]]". The text is valid
// JSON, so only a nesting limit in a reader can refuse it.
std::string deepJson(int depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

// Plist array elements nested depth deep with no wrapper, for splicing into a larger document:
// nestedArrays(2) is "<array><array></array></array>".
std::string nestedArrays(int depth)
{
    std::string body;
    for (int i = 0; i < depth; ++i) {
        body += "<array>";
    }
    for (int i = 0; i < depth; ++i) {
        body += "</array>";
    }
    return body;
}

// Puts the same nest under key a of a top-level dictionary, so the top has the expected kind and
// the depth is reached only below it.
std::string deepXmlPlist(int depth)
{
    std::string body;
    for (int i = 0; i < depth; ++i) {
        body += "<array>";
    }
    for (int i = 0; i < depth; ++i) {
        body += "</array>";
    }
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>" + body + "</dict></plist>";
}

// Each line is one list item, indented one space more than the last (2 + i spaces), and then a
// flow value of depth brackets follows: deepYaml(2) gives "matches:\n  - \n   - \nx: [[]]\n".
std::string deepYaml(int depth)
{
    std::string text = "matches:\n";
    for (int i = 0; i < depth; ++i) {
        text += std::string(static_cast<std::size_t>(2 + i), ' ') + "- \n";
    }
    return text + "x: " + std::string(depth, '[') + std::string(depth, ']') + "\n";
}

// A binary property list whose array holds itself.
std::string cyclicBinaryPlist()
{
    std::string bytes = "bplist00";
    bytes += '\xA1'; // array of one at offset 8
    bytes += '\x00'; // ...referring to object 0, itself
    // table marks where the offset table begins: 10, the eight header bytes plus the two object
    // bytes.
    const std::size_t table = bytes.size();
    // The offset table's one entry, 8, is where object 0 starts.
    bytes += '\x08';
    std::string trailer(32, '\0');
    trailer[6] = 1; // offset size
    trailer[7] = 1; // reference size
    trailer[15] = 1; // one object
    // The trailer's last byte gives the offset table's position, and one byte is enough since
    // table is 10.
    trailer[31] = static_cast<char>(table);
    return bytes + trailer;
}

// One hostile input. name labels the test and its failure messages, file is the path under the
// temporary folder and may begin with a folder, as in S.typinatorset/Expansions.plist, and code is
// the error the reader must return.
struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    Code code;
};

class Malformed : public ::testing::TestWithParam<Case> { };

TEST_P(Malformed, GivesItsSentence)
{
    TempDir dir;
    const auto library = dir / "library";
    // Seeds a library with one file, so a write, a deletion or a new entry made by any reader
    // shows in the checks below.
    writeFile(library / "groups/keep.json", "{}");
    const std::string before = readFile(library / "groups/keep.json");

    const auto& c = GetParam();
    const auto file = dir / c.file;
    writeFile(file, c.bytes);
    auto result = Importers::plan(file);
    // ASSERT stops the test here, so the error checks below run only on a failed result.
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error().code(), c.code) << c.name << ": " << result.error().message();
    EXPECT_FALSE(result.error().message().empty());
    EXPECT_EQ(entries(library), std::set<std::string>{"groups"});
    EXPECT_EQ(entries(library / "groups"), std::set<std::string>{"keep.json"});
    EXPECT_EQ(readFile(library / "groups/keep.json"), before);
    // The temporary folder may hold only the library and the first component of c.file, so a
    // reader leaves no extracted or scratch file beside the input.
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"library", std::filesystem::path(c.file).begin()->string()}));
}

std::string truncated(const std::filesystem::path& fixture)
{
    // Keeps the first half, rounded down: a 101-byte fixture gives 50 bytes.
    const std::string bytes = readFile(importFixture(fixture));
    return bytes.substr(0, bytes.size() / 2);
}

// Each case's name becomes its test name, so names must be unique and use only letters, digits and
// underscores. A length is passed where the bytes hold a NUL, as in te_garbage, whose ten
// characters would otherwise end at the first byte.
INSTANTIATE_TEST_SUITE_P(
    Formats, Malformed,
    ::testing::Values(Case{"te_truncated_binary", "S.textexpandersettings",
                           truncated("te/Settings.textexpandersettings"), Code::unreadable},
                      Case{"te_truncated_xml", "W.textexpander", truncated("te/Work.textexpander"), Code::unreadable},
                      Case{"te_wrong_top", "W.textexpander", "<?xml version=\"1.0\"?><plist><string>x</string></plist>",
                           Code::notThisFormat},
                      Case{"te_garbage", "W.textexpander", std::string("\x00\xff garbage", 10), Code::notThisFormat},
                      Case{"te_deep_xml", "W.textexpander", deepXmlPlist(200), Code::unreadable},
                      Case{"te_cyclic_binary", "W.textexpander", cyclicBinaryPlist(), Code::unreadable},
                      Case{"te_deep_json", "deep.json", deepJson(100000), Code::unreadable},
                      Case{"te_json_wrong_top", "t.json", "\"text\"", Code::empty},
                      Case{"te_csv_garbage", "g.csv", std::string("\xff\xfe\x00\x01", 4), Code::unreadable},
                      Case{"typinator_garbage", "S.typinatorset/Expansions.plist", "garbage", Code::notThisFormat},
                      Case{"typinator_deep", "S.typinatorset/Expansions.plist", deepXmlPlist(100), Code::unreadable},
                      Case{"textreplacements_deep", "r.plist",
                           "<?xml version=\"1.0\"?><plist><array><dict><key>phrase</key><string>x</string></dict>"
                               + nestedArrays(100) + "</array></plist>",
                           Code::unreadable},
                      Case{"espanso_truncated", "base.yml", "matches:\n  - trigger: \"abc", Code::unreadable},
                      Case{"espanso_wrong_top", "base.yml", "- matches: 1\n", Code::unreadable},
                      Case{"espanso_matches_not_list", "base.yml", "matches: 5\n", Code::unreadable},
                      Case{"espanso_garbage", "base.yml", "matches:\n\t- [}{", Code::unreadable},
                      Case{"espanso_not_utf8", "base.yml", "matches:\n  - trigger: \xff\n", Code::notThisFormat},
                      Case{"espanso_deep", "base.yml", deepYaml(100), Code::unreadable},
                      Case{"espanso_deep_flow", "base.yml", "matches: " + deepJson(5000) + "\n", Code::unreadable},
                      Case{"alfred_garbage", "G.alfredsnippets", "PK garbage", Code::unreadable},
                      Case{"alfred_json_truncated", "a.json", "[{\"keyword\":\"a\",\"text\":\"b\"", Code::unreadable},
                      Case{"alfred_deep_json", "a.json", "[{\"keyword\":\"a\",\"text\":\"b\"}," + deepJson(100) + "]",
                           Code::unreadable},
                      Case{"alfred_hostile_entries", "H.alfredsnippets",
                           readFile(importFixture("alfred/Hostile.alfredsnippets")), Code::empty},
                      Case{"alfred_bomb", "B.alfredsnippets", readFile(importFixture("alfred/Bomb.alfredsnippets")),
                           Code::unreadable},
                      Case{"textreplacements_truncated", "t.db", "SQLite", Code::notThisFormat},
                      Case{"csv_not_utf8", "t.tsv", "a\t\xff\n", Code::unreadable}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MalformedInput, OversizedFilesAreRefusedBeforeReading)
{
    TempDir dir;
    // Four extensions, so files routed by different extensions all meet the same size limit.
    for (const char* name : {"big.yml", "big.textexpander", "big.tsv", "big.alfredsnippets"}) {
        const auto file = dir / name;
        {
            std::ofstream out(file);
            out << "matches:\n";
        }
        // One byte past 64 MiB, 67108865 bytes: the file is grown with zeros, and only the short
        // first line is real content.
        std::filesystem::resize_file(file, 64u * 1024 * 1024 + 1);
        auto result = Importers::plan(file);
        ASSERT_FALSE(result.ok()) << name;
        // The sentence is checked word for word, with the file name in it.
        EXPECT_EQ(result.error().message(), "Could not read " + std::string(name) + " (larger than 64 MiB).");
    }
}

TEST(MalformedInput, SpecialFilesAreNotOpened)
{
    TempDir dir;
    const auto fifo = dir / "pipe.tsv";
    // Opening a FIFO for reading blocks until a writer appears, so plan must refuse it by its type
    // before any open.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto result = Importers::plan(fifo);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), "Could not read pipe.tsv (not a regular file).");
}

} // namespace
