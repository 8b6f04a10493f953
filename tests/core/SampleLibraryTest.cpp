// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/BuiltInPacks.h"
#include "core/SampleLibrary.h"

using namespace typlark::core;
using namespace std::chrono_literals;

namespace {

// A fixed instant, so dates derived from it compare exactly between calls.
const Date kNow = Date{} + std::chrono::seconds(1'741'944'413);

// Searches groups and snippets in order and returns the first snippet with the abbreviation. When
// none matches it throws out_of_range carrying the abbreviation, so a missing sample fails the
// test under its name.
const Snippet& find(const std::vector<SnippetGroup>& groups, std::string_view abbreviation)
{
    for (const auto& g : groups) {
        for (const auto& s : g.snippets) {
            if (s.abbreviation == abbreviation) {
                return s;
            }
        }
    }
    throw std::out_of_range(std::string(abbreviation));
}

} // namespace

TEST(SampleLibraryTest, GroupsAndDates)
{
    const SampleLibrary samples;
    const auto groups = samples.groups(kNow);
    std::vector<std::string> names;
    std::size_t snippets = 0;
    for (const auto& g : groups) {
        names.push_back(g.name);
        snippets += g.snippets.size();
        EXPECT_FALSE(g.readOnly);
        EXPECT_EQ(g.prefixMode, PrefixMode::global);
    }
    // Five groups in this order with 13 snippets among them, numbered from 1 to 5 by order.
    EXPECT_EQ(names, (std::vector<std::string>{"Email", "Code", "Addresses", "Dates", "Support Replies"}));
    EXPECT_EQ(snippets, 13u);
    EXPECT_EQ(groups[0].order, 1);
    EXPECT_EQ(groups[4].order, 5);
    EXPECT_EQ(groups[1].caseMode, CaseMode::sensitive);
    // Sample dates are offsets back from the given instant: 40 days for the first group's
    // creation, 12 days for the change to "sig".
    EXPECT_EQ(groups[0].createdAt, kNow - 40 * 24h);
    const auto& sig = find(groups, "sig");
    EXPECT_EQ(sig.modifiedAt, kNow - 12 * 24h);
    const auto& meet = find(groups, "meet");
    // "meet" has three form fields; the second offers four choices and the third is a section.
    ASSERT_EQ(meet.fields().size(), 3u);
    EXPECT_EQ(meet.fields()[1].choices.size(), 4u);
    EXPECT_EQ(meet.fields()[2].kind, FormField::Kind::section);
    EXPECT_EQ(find(groups, "inv").tags(), (std::vector<std::string>{"billing", "overdue"}));
    EXPECT_TRUE(find(groups, "inv").fields().empty());

    // Same texts and dates, new ids.
    const auto again = samples.groups(kNow);
    // A second call makes new ids for groups and snippets but repeats the same texts and dates.
    EXPECT_NE(again[0].id, groups[0].id);
    EXPECT_NE(again[0].snippets[0].id, groups[0].snippets[0].id);
    EXPECT_EQ(again[0].snippets[0].content, groups[0].snippets[0].content);
    EXPECT_EQ(again[0].createdAt, groups[0].createdAt);
}

TEST(SampleLibraryTest, OwnerNameIsWrittenIn)
{
    SampleLibrary samples;
    samples.ownerName = "Ann Lee";
    auto groups = samples.groups(kNow);
    // "sig" takes the whole name, while "meet" ends with only "Ann" before {cursor}.
    EXPECT_EQ(find(groups, "sig").content, "Best,\nAnn Lee");
    EXPECT_TRUE(find(groups, "meet").content.ends_with("Best,\nAnn{cursor}"));
    samples.ownerName = "   ";
    groups = samples.groups(kNow);
    // A name of spaces is written in as given, neither trimmed nor replaced.
    EXPECT_TRUE(find(groups, "meet").content.ends_with("Best,\n   {cursor}"));
}

TEST(SampleLibraryTest, UntouchedStarters)
{
    const SampleLibrary samples;
    const auto groups = samples.groups(kNow);
    auto email = groups[0];
    EXPECT_TRUE(samples.isUntouchedStarter(email));

    auto onlyTy = email;
    onlyTy.snippets = {find(groups, "ty")};
    // Removing snippets keeps a group an untouched starter, but removing them all, setting a pack
    // id or changing the name's case does not.
    EXPECT_TRUE(samples.isUntouchedStarter(onlyTy)); // deleting snippets is no change
    auto empty = email;
    empty.snippets.clear();
    EXPECT_FALSE(samples.isUntouchedStarter(empty));
    auto packed = onlyTy;
    packed.packID = "dates";
    EXPECT_FALSE(samples.isUntouchedStarter(packed));
    auto lower = onlyTy;
    lower.name = "email";
    EXPECT_FALSE(samples.isUntouchedStarter(lower));

    auto retired = onlyTy;
    retired.snippets = {find(groups, "sig")};
    // Content equal to an earlier sample text still counts as untouched, but a changed label does
    // not.
    retired.snippets[0].content = "Cheers,\nYour Name";
    EXPECT_TRUE(samples.isUntouchedStarter(retired));
    retired.snippets[0].label = "Sign-off";
    EXPECT_FALSE(samples.isUntouchedStarter(retired));

    auto editedTy = onlyTy;
    // One added character in the content is enough to count as edited.
    editedTy.snippets[0].content += "!";
    EXPECT_FALSE(samples.isUntouchedStarter(editedTy));
}

TEST(SampleLibraryTest, RetiredDigests)
{
    const auto& retired = SampleLibrary::retiredContentHashes();
    // Keyed by abbreviation: two earlier texts for "sig" and "meet", one for "addr".
    ASSERT_EQ(retired.size(), 3u);
    EXPECT_EQ(retired.at("sig").size(), 2u);
    EXPECT_EQ(retired.at("meet").size(), 2u);
    EXPECT_EQ(retired.at("addr").size(), 1u);
    // No current sample text may be listed as retired.
    for (const auto& g : SampleLibrary{}.groups(kNow)) {
        for (const auto& s : g.snippets) {
            if (auto it = retired.find(s.abbreviation); it != retired.end()) {
                // A current sample text listed as retired would blur the line between the current
                // sample and an earlier one.
                EXPECT_FALSE(it->second.contains(SampleLibrary::sha256(s.content))) << s.abbreviation;
            }
        }
    }
    // 64 characters is the length of a SHA-256 digest written in hex.
    EXPECT_EQ(SampleLibrary::sha256("abc").size(), 64u);
}

TEST(BuiltInPacksTest, StableIdentifiers)
{
    EXPECT_EQ(BuiltInPacks::stableID("abc").toString(), "E71FA219-0541-474B-9539-74A0A823E7F7");
    // The same input string gives the same id on every call.
    EXPECT_EQ(BuiltInPacks::stableID("dates/d"), BuiltInPacks::stableID("dates/d"));
    const auto& tomorrow = BuiltInPacks::dates().snippets[5];
    const auto& trademark = BuiltInPacks::symbols().snippets[3];
    EXPECT_EQ(tomorrow.abbreviation, "tm");
    EXPECT_EQ(trademark.abbreviation, "tm");
    // Both packs use "tm", but the id is made from "pack/abbreviation", so the two snippets get
    // different ids.
    EXPECT_NE(tomorrow.id, trademark.id);
    EXPECT_EQ(tomorrow.id, BuiltInPacks::stableID("dates/tm"));
}

TEST(BuiltInPacksTest, PacksAndLookup)
{
    const auto& all = BuiltInPacks::all();
    std::vector<std::string> ids;
    std::vector<std::size_t> counts;
    for (const auto& pack : all) {
        ids.push_back(pack.id);
        counts.push_back(pack.count());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"dates", "markdown", "symbols", "html", "lorem"}));
    // Counts follow the order of the ids above.
    EXPECT_EQ(counts, (std::vector<std::size_t>{10, 7, 12, 6, 6}));
    EXPECT_EQ(BuiltInPacks::pack("dates"), BuiltInPacks::dates());
    // Lookup is case-sensitive, and an empty id finds nothing.
    EXPECT_FALSE(BuiltInPacks::pack("Dates"));
    EXPECT_FALSE(BuiltInPacks::pack(""));
    EXPECT_EQ(BuiltInPacks::symbols().snippets[9].content, "\u00AF\\_(\u30C4)_/\u00AF");
    EXPECT_EQ(BuiltInPacks::markdown().snippets[6].content, "\n---\n");
    EXPECT_EQ(BuiltInPacks::markdown().snippets[4].content, "- [ ] {cursor}\n- [ ] \n- [ ] ");
}

TEST(BuiltInPacksTest, GroupFromAPack)
{
    const auto a = BuiltInPacks::group(BuiltInPacks::html(), 4, kNow);
    const auto b = BuiltInPacks::group(BuiltInPacks::html(), 4, kNow);
    // Each group gets a new id, while the snippets keep their stable ids and so compare equal.
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.snippets, b.snippets);
    EXPECT_EQ(a.name, "HTML and CSS");
    EXPECT_TRUE(a.readOnly);
    // A pack group is read-only, keeps the pack id, has an empty prefix with global mode and
    // ignores case; its order and creation date are the values passed in.
    EXPECT_EQ(a.packID, "html");
    EXPECT_EQ(a.prefix, "");
    EXPECT_EQ(a.prefixMode, PrefixMode::global);
    EXPECT_EQ(a.order, 4);
    EXPECT_EQ(a.createdAt, kNow);
    EXPECT_EQ(a.caseMode, CaseMode::ignore);
}
