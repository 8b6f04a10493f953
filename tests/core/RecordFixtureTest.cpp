// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/JSONCoding.h"
#include "core/Settings.h"
#include "core/SnippetGroup.h"

using namespace typlark::core;

namespace {

// Reads the file in binary mode so line endings stay byte for byte as written. A file that cannot
// be opened gives an empty string, which the caller asserts against with the file name.
std::string fixture(const char* name)
{
    std::ifstream in(std::string(TYPLARK_TEST_FIXTURES) + "/records/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads a hand-written library file, decodes its payload as the record and
// writes the file again; the text must come back unchanged.
template <typename Record> void expectSameFileBack(const char* name)
{
    const std::string text = fixture(name);
    ASSERT_FALSE(text.empty()) << name;
    const auto file = JSONCoding::parse(text);
    ASSERT_TRUE(file.ok()) << file.error().message();
    const auto record = Record::fromJson(file->at("payload"));
    ASSERT_TRUE(record.ok()) << record.error().message();
    // Only the payload passes through the record type; schemaVersion is copied from the file, and
    // encode sorts keys, so "payload" comes first as in the file.
    const nlohmann::json written = {{"payload", record->toJson()}, {"schemaVersion", file->at("schemaVersion")}};
    EXPECT_EQ(JSONCoding::encode(written), text);
}

} // namespace

TEST(RecordFixtures, HandWrittenGroupFileWritesBackTheSame)
{
    expectSameFileBack<SnippetGroup>("group.json");

    // Decoded a second time so the test can check fields, among them unknown keys such as
    // reviewedBy and labelColour that survive in the extra maps.
    const auto group = SnippetGroup::fromJson(JSONCoding::parse(fixture("group.json"))->at("payload"));
    ASSERT_TRUE(group.ok());
    EXPECT_EQ(group->name, "Mail & replies");
    ASSERT_EQ(group->snippets.size(), 2u);
    EXPECT_EQ(group->snippets[0].extra().count("reviewedBy"), 1u);
    EXPECT_EQ(group->extra.at("labelColour"), "teal");
    EXPECT_EQ(group->snippets[1].script()->timeout, 5.0);
    EXPECT_EQ(group->snippets[1].displayLabel(), "date");
}

TEST(RecordFixtures, HandWrittenSettingsFileWritesBackTheSame)
{
    expectSameFileBack<Settings>("settings.json");

    const auto settings = Settings::fromJson(JSONCoding::parse(fixture("settings.json"))->at("payload"));
    ASSERT_TRUE(settings.ok());
    EXPECT_EQ(settings->globalPrefix, "//");
    // The effective terminators are compared as a set of four one-character strings.
    EXPECT_EQ(settings->effectiveTerminators(), (CharacterSet{"\t", " ", "\r", "\n"}));
    EXPECT_EQ(settings->sortFor(SortColumn::snippets), (SortSpec{SortKey::abbreviation, true}));
    EXPECT_EQ(settings->extra.size(), 1u);
}
