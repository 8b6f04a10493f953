// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/Date.h"
#include "core/JSONCoding.h"
#include "core/JSONDepth.h"
#include "core/JSONListEncoding.h"
#include "core/JSONValue.h"

using namespace typlark::core;
using nlohmann::json;

namespace {

// Parses the text and, on failure, records a non-fatal failure naming the text and the error, then
// returns a null value so the calling test runs on and its own comparison fails as well.
json parsed(std::string_view text)
{
    auto result = JSONCoding::parse(text);
    // The ternary reads error() only when parsing failed; on success it streams an empty string.
    EXPECT_TRUE(result.ok()) << text << ": " << (result.ok() ? "" : result.error().message());
    return result.ok() ? result.value() : json();
}

} // namespace

TEST(JSONCoding, EncodesSortedTwoSpacePrettyPrintWithPlainSlashesAndIntegralNumbersBare)
{
    // Keys are given out of order at both levels ("zeta" before "alpha", "b" before "a"), so the
    // expected text shows sorting applies inside nested objects too. It also shows 3.0 written as
    // 3 while 2.5 keeps its fraction, "a/b" with no escaped slash, é written raw, newline and
    // quotes escaped, empty containers as [] and {}, and a final newline.
    const json value = {{"zeta", "a/b"},
                        {"alpha", {{"b", 3.0}, {"a", json::array()}}},
                        {"mid", 2.5},
                        {"empty", json::object()},
                        {"text", "é\n\"q\""}};
    EXPECT_EQ(JSONCoding::encode(value),
              "{\n"
              "  \"alpha\": {\n"
              "    \"a\": [],\n"
              "    \"b\": 3\n"
              "  },\n"
              "  \"empty\": {},\n"
              "  \"mid\": 2.5,\n"
              "  \"text\": \"é\\n\\\"q\\\"\",\n"
              "  \"zeta\": \"a/b\"\n"
              "}\n");
}

TEST(JSONCoding, ReadsEveryKindOfValue)
{
    EXPECT_EQ(parsed("true"), json(true));
    // The unquoted "1" must come back as a number, and the quoted one below as the string "1",
    // never converted.
    EXPECT_TRUE(parsed("1").is_number());
    EXPECT_EQ(parsed("1"), json(1));
    EXPECT_EQ(parsed("\"1\""), json("1"));
    EXPECT_TRUE(parsed("null").is_null());
    EXPECT_EQ(parsed("[]"), json::array());
    EXPECT_EQ(parsed("{}"), json::object());
}

TEST(JSONCoding, NumbersCompareAsValuesAndLargeIntegersSurvive)
{
    // Comparison is by numeric value: 0 equals -0.0 and the integer 1 equals the float 1.0.
    EXPECT_EQ(parsed("0"), parsed("-0.0"));
    EXPECT_EQ(parsed("1"), parsed("1.0"));
    EXPECT_NE(parsed("1"), parsed("1.5"));
    // 9007199254740993 is one more than 2^53, which a double cannot hold, so it comes back exact
    // only if kept as an integer; -0.0 is written as 0, 1.0 as 1 and 1e300 as 1e+300.
    EXPECT_EQ(JSONCoding::encode(parsed("[42, 1.0, -0.0, 9007199254740993, 1e300]")),
              "[\n  42,\n  1,\n  0,\n  9007199254740993,\n  1e+300\n]\n");
    // Arrays keep their order; objects do not depend on it.
    EXPECT_NE(parsed("[1,2]"), parsed("[2,1]"));
    EXPECT_EQ(parsed(R"({"a":1,"b":2})"), parsed(R"({"b":2,"a":1})"));
}

TEST(JSONCoding, MalformedTextGivesASentenceWithLineAndColumn)
{
    struct Case {
        const char* text;
        const char* fragment;
    };
    const Case cases[] = {
        {"{\n  \"a\": tru\n}", "line 2"},
        {"", "line 1"},
        {"{\"a\": 1,}", "column"},
        {"\"\xff\"", "line 1"},
    };
    for (const auto& c : cases) {
        const auto result = JSONCoding::parse(c.text);
        ASSERT_FALSE(result.ok()) << c.text;
        EXPECT_EQ(result.error().kind, DecodeError::Kind::malformedJson);
        const std::string message = result.error().message();
        // rfind with position 0 returns 0 only when the message starts with the prefix.
        EXPECT_EQ(message.rfind("The text is not valid JSON: ", 0), 0u) << message;
        EXPECT_NE(message.find(c.fragment), std::string::npos) << message;
    }
}

TEST(JSONCoding, RefusesNestingWithoutEndButKeepsDeepValues)
{
    // 200 nested arrays must parse, while 100000 are refused with the same malformedJson kind as
    // bad syntax.
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    EXPECT_TRUE(JSONCoding::parse(deep).ok());
    const std::string endless = std::string(100000, '[') + std::string(100000, ']');
    const auto result = JSONCoding::parse(endless);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, DecodeError::Kind::malformedJson);
    // Brackets inside strings do not count.
    std::string brackets(5000, '[');
    brackets.insert(brackets.begin(), '"');
    brackets.push_back('"');
    EXPECT_TRUE(JSONCoding::parse(brackets).ok());
}

TEST(JSONDepth, CountsBracketsOutsideStringsOnly)
{
    struct Case {
        std::string text;
        bool within; // limit 3
    };
    // With a limit of 3, "[[[1]]]" passes and one more level fails; object braces count like array
    // brackets, so {"a": {"b": []}} is three levels and adding {} inside makes four. The four
    // leading ']' must not lower the count below zero and make room for four '[', and empty text
    // is within the limit.
    const Case cases[] = {
        {"[[[1]]]", true},
        {"[[[[1]]]]", false},
        {R"({"a": {"b": []}})", true},
        {R"({"a": {"b": [{}]}})", false},
        // Brackets in strings, escaped quotes included, do not count.
        {R"(["[[[[", "\"[[[["])", true},
        // Stray closing brackets earn no room for deeper nesting.
        {"]]]][[[[", false},
        {"", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(typlark::core::jsonDepthWithin(c.text, 3), c.within) << c.text;
    }
}

TEST(JSONCoding, InvalidUtf8InAStringIsWrittenAsReplacementCharacter)
{
    // The 0xff byte cannot be kept as UTF-8, so the output holds the three UTF-8 bytes of U+FFFD
    // after "a".
    EXPECT_EQ(JSONCoding::encode(json(std::string("a\xff"))), "\"a\xEF\xBF\xBD\"\n");
}

// A list written item by item reads exactly as the whole value encoded at
// once: among members that sort before and after it, empty, long enough to
// be sized from its first items, with floats, escapes and invalid UTF-8.
TEST(JSONCoding, AListWrittenItemByItemIsTheTextOfTheWholeValue)
{
    std::vector<json> many;
    // Content lengths cycle from 0 to 36 over 300 items, so the list is long and its items differ
    // in size.
    for (int i = 0; i < 300; ++i) {
        many.push_back({{"abbreviation", "a" + std::to_string(i)}, {"content", std::string(i % 37, 'x')}, {"n", i}});
    }
    struct Case {
        const char* name;
        json outer;
        std::vector<json> items;
    };
    const std::vector<Case> cases = {
        {"no items", {{"payload", {{"name", "G"}}}, {"schemaVersion", 1}}, {}},
        {"members on both sides",
         {{"payload", {{"abc", 1}, {"zz", {1, 2}}, {"readOnly", true}, {"timing", "x"}, {"empty", json::object()}}},
          {"schemaVersion", 2}},
         {json{{"abbreviation", "sig"}, {"content", "é\n\"q\" a/b"}}, json{{"tags", json::array()}, {"n", 3.0}}}},
        {"the member there already, replaced",
         {{"payload", {{"snippets", {1, 2, 3}}}}, {"schemaVersion", 1}},
         {json("one")}},
        {"no parent object yet", {{"schemaVersion", 1}}, {json::array({1.0, 2.5}), json::object()}},
        {"invalid UTF-8 and nesting",
         {{"payload", json::object()}, {"schemaVersion", 1}},
         {json{{"t",
                std::string("a\xff"
                            "b")},
               {"o", {{"k", {1.5, 2.0}}}}}}},
        {"many items", {{"payload", {{"name", "Big"}}}, {"schemaVersion", 1}}, many},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected text puts the items at payload.snippets; operator[] creates "payload" when
        // it is missing and replaces a "snippets" member that is already there.
        json whole = c.outer;
        whole["payload"]["snippets"] = c.items;
        // encodeWithList gets the outer value without the items, the path to the list, the item
        // count and a callback returning item i for i below that count; its text must equal the
        // whole value's encoding byte for byte.
        const auto written = JSONCoding::encodeWithList(c.outer, {"payload", "snippets"}, c.items.size(),
                                                        [&c](std::size_t i) { return c.items[i]; });
        EXPECT_EQ(written, JSONCoding::encode(whole));
    }
}

TEST(JSONValue, UnknownFieldsKeepsEveryOtherKeyWithItsValue)
{
    const json object = parsed(R"({"id": 1, "color": "red", "gone": null, "deep": [{"x": [1, {"y": []}]}]})");
    // Every key not named as known is returned with its value, including a null and a deeply
    // nested array.
    const ExtraKeys extra = unknownFields(object, {"id"});
    ASSERT_EQ(extra.size(), 3u);
    EXPECT_TRUE(extra.at("gone").is_null());
    EXPECT_EQ(extra.at("deep"), object["deep"]);
    EXPECT_TRUE(unknownFields(object, {"id", "color", "gone", "deep"}).empty());

    json written = {{"id", 2}};
    // An extra key already present in the object replaces its value, so "id" goes from 2 to 3.
    encodeUnknownFields(written, {{"id", 3}, {"more", true}});
    EXPECT_EQ(written, (json{{"id", 3}, {"more", true}}));
}

TEST(JSONCoding, DatesBefore1970LoseTheirFractionTowardsThePast)
{
    // Half a second before the epoch, the whole-second form drops the fraction to :59 instead of
    // rounding up to the epoch.
    const auto date = parseIso8601("1969-12-31T23:59:59.500Z");
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(iso8601(*date), "1969-12-31T23:59:59Z");
    // The millisecond form keeps .250 from .2505, dropping the extra digit towards the past.
    EXPECT_EQ(iso8601Millis(*parseIso8601("1969-12-31T23:59:59.2505Z")), "1969-12-31T23:59:59.250Z");
}
