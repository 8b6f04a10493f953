// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "LibraryFixture.h"
#include "app/palette/PaletteSearch.h"

using namespace typlark;
using namespace typlark::app;
using test::LibraryFixture;

namespace {

// Tests PaletteSearch's parts and how they combine. matchFactor scores one field against a query,
// normalise trims and folds the query, usageFactor weighs how often and how lately a snippet was
// used, and search merges these into ranked hits over a store, cut to a limit. labels reduces hits
// to their labels so that a whole ranking can be compared in one assertion. Text is given as raw
// UTF-8 bytes to check that matching and folding work on whole characters rather than on bytes.
std::vector<std::string> labels(const std::vector<PaletteHit>& hits)
{
    std::vector<std::string> out;
    for (const auto& hit : hits)
        out.push_back(hit.snippet.label);
    return out;
}

} // namespace

TEST(PaletteSearch, MatchFactors)
{
    struct Case {
        const char* field;
        const char* query;
        double factor;
    };
    const Case cases[] = {
        {"sig", "sig", 1.0},
        {"signature", "sig", 0.9},
        {"my signature", "sig", 0.7},
        {"a-b-c", "abc", 0.4}, // two gaps
        {"axbc", "abc", 0.45}, // one gap
        {"xabc-", "ab-", 0.45}, // the distance before the first match is no gap
        {"a1b2c3d4e5f6g7h8i9", "abcdefghi", 0.1},
        {"abc", "abd", 0},
        {"cba", "abc", 0},
        // A flag is one character: its halves do not match on their own.
        {"x\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7y", "x\xF0\x9F\x87\xABy", 0},
        {"x\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7-y", "x\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7y", 0.45},
        {"line\r\nnext", "e\nn", 0}, // \r\n is one character
        {"line\rnext", "e\rx", 0.45}, // a lone carriage return is one
        {"r\xC3\xA9sum\xC3\xA9", "r\xC3\xA9s\xC3\xA9", 0.45},
        {"caf\xC3\xA9-x", "\xC3\xA9x", 0.45},
        {"e\xCC\x81x", "ex", 0}, // the accent joins the e: no bare e here
        {"e\xCC\x81-x", "e\xCC\x81x", 0.45},
        {"\xC3\xA9", "e", 0},
    };
    // EXPECT_NEAR absorbs floating error in factors such as 0.45.
    for (const auto& c : cases)
        EXPECT_NEAR(PaletteSearch::matchFactor(c.field, c.query), c.factor, 1e-9) << c.field << " / " << c.query;
}

// Only horizontal space is trimmed, including non-ASCII spaces; line breaks stay. Folding lowers
// case and also expands some characters into two, as the sharp s case shows. A query of only tabs
// and spaces comes back empty.
TEST(PaletteSearch, QueriesAreTrimmedOfHorizontalSpaceAndFolded)
{
    const std::pair<const char*, const char*> cases[] = {
        {"  Sig\t", "sig"},
        {"\xC2\xA0"
         "SIG\xE2\x80\x83",
         "sig"}, // no-break and em space
        {"\n", "\n"}, // a line break is not trimmed
        {" \n ", "\n"},
        {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},
        {"STRASSE", "strasse"},
        {"Stra\xC3\x9F"
         "e",
         "strasse"}, // folding: sharp s matches ss
        {"\t \t", ""},
    };
    for (const auto& [raw, normal] : cases)
        EXPECT_EQ(PaletteSearch::normalise(raw), normal) << raw;
}

// The cases fit log(count + 1) times an age weight. That weight is 1 within a day, and also for a
// last use in the future. It is already 0.6 at exactly 24 hours, 0.3 at a week and 0.1 at 30 days.
// Example: count 3 used a day ago gives log 4 × 0.6 ≈ 0.832. A missing last use or a zero count
// gives 0.
TEST(PaletteSearch, UsageFactorByAge)
{
    LibraryFixture f;
    const auto now = f.clock.now();
    auto used = [&](std::int64_t count, std::optional<core::Date> last) {
        auto s = LibraryFixture::snippet("x");
        s.rare().expansionCount = count;
        s.rare().lastExpandedAt = last;
        return PaletteSearch::usageFactor(s, now);
    };
    using std::chrono::hours;
    EXPECT_NEAR(used(1, now - hours(2)), std::log(2.0), 1e-9);
    EXPECT_NEAR(used(1, now + hours(48)), std::log(2.0), 1e-9); // last use in the future
    EXPECT_NEAR(used(3, now - hours(24)), std::log(4.0) * 0.6, 1e-9);
    EXPECT_NEAR(used(3, now - hours(24 * 7)), std::log(4.0) * 0.3, 1e-9);
    EXPECT_NEAR(used(3, now - hours(24 * 30)), std::log(4.0) * 0.1, 1e-9);
    EXPECT_EQ(used(5, std::nullopt), 0);
    EXPECT_EQ(used(0, now), 0);
}

// The scores fit field weight × match factor × (1 + usage): trigger 3, label 2, body 1.
// Signature's trigger is exact, giving 3 × (1 + log 2). Its label prefix would give only 2 × 0.9,
// so only the best field counts and scores do not add. "Sign here" gets 2 × 0.9 from its label,
// and Other gets 0.7 from a word start in its body. Address and Nothing match nowhere and are left
// out.
TEST(PaletteSearch, RanksByFieldAndUsage)
{
    LibraryFixture f;
    auto used = LibraryFixture::snippet("sig", "Signature", "Best regards");
    used.rare().expansionCount = 1;
    used.rare().lastExpandedAt = f.clock.now() - std::chrono::hours(1);
    f.addGroup("Work",
               {
                   LibraryFixture::snippet("addr", "Address", "1 Main Street"),
                   LibraryFixture::snippet("sg", "Sign here", "please sign", {"legal"}),
                   used,
                   LibraryFixture::snippet("x", "Other", "see signature below"),
                   LibraryFixture::snippet("never", "Nothing", "zzz"),
               });
    const auto hits = PaletteSearch::search("sig", f.store, f.clock.now(), 50);
    EXPECT_EQ(labels(hits), (std::vector<std::string>{"Signature", "Sign here", "Other"}));
    EXPECT_NEAR(hits[0].score, 3.0 * (1 + std::log(2.0)), 1e-9);
    EXPECT_NEAR(hits[1].score, 2.0 * 0.9, 1e-9);
    EXPECT_NEAR(hits[2].score, 0.7, 1e-9);
    EXPECT_EQ(hits[0].group.name, "Work");

    // Capitals change nothing.
    EXPECT_EQ(labels(PaletteSearch::search("SIG", f.store, f.clock.now(), 50)), labels(hits));
    // The limit applies after sorting: the best come back.
    EXPECT_EQ(labels(PaletteSearch::search("sig", f.store, f.clock.now(), 1)), (std::vector<std::string>{"Signature"}));
    // Tags count as one text.
    EXPECT_EQ(labels(PaletteSearch::search("legal", f.store, f.clock.now(), 50)),
              (std::vector<std::string>{"Sign here"}));
}

// With no query, the order is usage first and library order for ties. C has count 9 used now, so
// it leads. D has a count but no date, so its factor is 0 and it keeps its place after B. The
// whitespace-only query behaves like the empty one because normalise empties it.
TEST(PaletteSearch, EmptyQueryListsTheLibraryByUsageInStableOrder)
{
    LibraryFixture f;
    auto often = LibraryFixture::snippet("c", "C");
    often.rare().expansionCount = 9;
    often.rare().lastExpandedAt = f.clock.now();
    auto usedNoDate = LibraryFixture::snippet("d", "D");
    usedNoDate.rare().expansionCount = 4; // no last use: factor 0
    f.addGroup("One", {LibraryFixture::snippet("a", "A"), LibraryFixture::snippet("b", "B")});
    f.addGroup("Two", {often, usedNoDate, LibraryFixture::snippet("e", "E")});
    for (const char* query : {"", "  \t "})
        EXPECT_EQ(labels(PaletteSearch::search(query, f.store, f.clock.now(), 50)),
                  (std::vector<std::string>{"C", "A", "B", "D", "E"}))
            << query;
    // The limit also caps the unfiltered listing.
    EXPECT_EQ(PaletteSearch::search("", f.store, f.clock.now(), 2).size(), 2u);
    // A line break is a query: it finds only text holding one.
    f.addGroup("Three", {LibraryFixture::snippet("m", "Multi", "two\nlines")});
    EXPECT_EQ(labels(PaletteSearch::search("\n", f.store, f.clock.now(), 50)), (std::vector<std::string>{"Multi"}));
}

// With the global prefix mode, the shown trigger carries ";". Both the prefixed form and the bare
// abbreviation count as an exact trigger match, 3 × 1.0, with no usage.
TEST(PaletteSearch, PrefixedTriggerAndBareAbbreviationBothScoreThree)
{
    LibraryFixture f;
    f.store.editSettings([](core::Settings& s) { s.globalPrefix = ";"; });
    auto sig = LibraryFixture::snippet("sig", "Signature");
    sig.prefixMode = core::PrefixMode::global;
    f.addGroup("Work", {sig});
    for (const char* query : {";sig", "sig"}) {
        const auto hits = PaletteSearch::search(query, f.store, f.clock.now(), 50);
        ASSERT_EQ(hits.size(), 1u) << query;
        EXPECT_NEAR(hits[0].score, 3.0, 1e-9) << query;
        EXPECT_EQ(hits[0].trigger, ";sig");
    }
}

// Both the stored text and the query are folded, so queries in any case find the first snippet.
// The third query matches the second label in order across the space with two gaps, 0.4, weighted
// 2 as a label.
TEST(PaletteSearch, NonAsciiTextFoldsAndMatchesByCharacter)
{
    LibraryFixture f;
    f.addGroup("Words",
               {LibraryFixture::snippet("gru\xC3\x9F",
                                        "\xC3\x89T\xC3\x89 Stra\xC3\x9F"
                                        "e"),
                LibraryFixture::snippet("caf", "Caf\xC3\xA9 cr\xC3\xA8me")});
    EXPECT_EQ(labels(PaletteSearch::search("\xC3\xA9t\xC3\xA9", f.store, f.clock.now(), 50)).size(), 1u);
    EXPECT_EQ(labels(PaletteSearch::search("GRUSS", f.store, f.clock.now(), 50)).size(), 1u);
    const auto hits = PaletteSearch::search("c\xC3\xA9"
                                            "c",
                                            f.store, f.clock.now(), 50); // in order, across the space
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].score, 2.0 * 0.4, 1e-9);
}
