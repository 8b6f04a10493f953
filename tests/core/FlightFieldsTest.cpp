// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/FlightFields.h"

using namespace typlark::core;
using json = nlohmann::json;
using Type = FlightFields::Type;

// One line mixes every value type, escapes, raw UTF-8, an integer past 64 bits, nested containers
// with a "}" inside a string, and a repeated key; the leading space and tab and the trailing
// carriage return and space must be accepted as blanks around the object.
TEST(FlightFields, ReadsTopLevelValuesOfEveryType)
{
    FlightFields f;
    const std::string line =
        " \t{\"s\":\"plain\",\"e\":\"a\\\"b\\\\c\\/d\\n\\u00e9\\ud83d\\ude00\",\"u8\":\"caf\xc3\xa9\",\"i\":-12,"
        "\"u\":42,\"big\":18446744073709551616,\"f\":12.5e1,\"t\":true,\"n\":null,\"o\":{\"x\":[1,{\"y\":\"}\"}]},"
        "\"a\":[[],{}],\"s\":\"again\"}\r ";
    ASSERT_TRUE(f.parse(line));
    EXPECT_EQ(f.text("e"), "a\"b\\c/d\n\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(f.text("u8"), "caf\xc3\xa9");
    EXPECT_EQ(f.text("s"), "again") << "a repeated key: the last one counts";
    // A negative integer is kept as a signed integer, while 42 is kept as unsigned; only a value
    // too large for either, such as "big", falls back to a double.
    EXPECT_EQ(f.find("i")->type, Type::integer);
    EXPECT_EQ(f.find("i")->integer, -12);
    EXPECT_EQ(f.find("u")->type, Type::unsignedInteger);
    EXPECT_EQ(f.find("u")->unsignedInteger, 42u);
    EXPECT_EQ(f.find("big")->type, Type::floating) << "too large for 64 bits";
    // number() gives any numeric field as a double, so 12.5e1 reads as 125 whatever type was
    // stored.
    EXPECT_EQ(f.find("f")->number(), 125.0);
    EXPECT_TRUE(f.find("t")->boolean);
    EXPECT_EQ(f.find("n")->type, Type::null);
    EXPECT_EQ(f.find("o")->type, Type::object);
    EXPECT_EQ(f.find("a")->type, Type::array);
    // text() answers only for string fields, so asking it for a number yields an empty result
    // rather than a conversion.
    EXPECT_FALSE(f.text("i")) << "a number is no text";
    // Only top-level keys are indexed; "x" sits inside "o" and must not be found.
    EXPECT_EQ(f.find("x"), nullptr) << "nested keys are not fields";

    // The same reader is reused, so each parse must replace the fields of the one before; the
    // empty object below proves nothing is left over.
    ASSERT_TRUE(f.parse("{\"ms\":1e999,\"kind\":\"expansion\"}"));
    // 1e999 overflows a double, and the reader stores infinity instead of rejecting the whole
    // line.
    EXPECT_TRUE(std::isinf(f.find("ms")->floating)) << "kept as infinite, so the rest of the event survives";
    EXPECT_EQ(f.text("kind"), "expansion");

    ASSERT_TRUE(f.parse("{}"));
    EXPECT_TRUE(f.fields().empty());
}

TEST(FlightFields, RejectsWhatIsNotOneObject)
{
    // Each line breaks one rule: not an object, unbalanced or trailing text, trailing commas, a
    // missing colon, an unquoted key, number forms JSON forbids, a misspelled literal, a raw
    // control character, an unknown escape, lone surrogates, malformed UTF-8 bytes, or a cut-off
    // line.
    const char* lines[] = {
        "",
        "[1,2]",
        "\"text\"",
        "{\"a\":1",
        "{\"a\":1}}",
        "{\"a\":1} x",
        "{\"a\":1,}",
        "{\"a\" 1}",
        "{a:1}",
        "{\"a\":01}",
        "{\"a\":1.}",
        "{\"a\":-}",
        "{\"a\":+1}",
        "{\"a\":tru}",
        "{\"a\":\"\t\"}",
        "{\"a\":\"\\x\"}",
        "{\"a\":\"\\ud83d\"}",
        "{\"a\":\"\\ude00\"}",
        "{\"a\":\"\xc3\"}",
        "{\"a\":\"\xed\xa0\x80\"}",
        "{\"a\":\"\xc0\xaf\"}",
        "{\"a\":[1,]}",
        "{\"a\":{\"b\"}}",
        "{\"a\":[}",
        "{\"a\":[1 2]}",
        "{\"kind\":\"exp",
    };
    FlightFields f;
    for (const char* line : lines) {
        EXPECT_FALSE(f.parse(line)) << line;
        // A failed parse must leave no fields behind, not a partial set from before the error.
        EXPECT_TRUE(f.fields().empty()) << line;
    }
}

// Lines bent at random from real ones: whatever nlohmann's parser takes as an
// object, the reader takes too, with the same top-level values, and nothing
// else.
TEST(FlightFields, AgreesWithTheDocumentParser)
{
    // The seeds cover escaped quotes, the smallest 64-bit integer, deep nesting, raw multi-byte
    // UTF-8 and an integer beyond 64 bits, so edits land near every branch of the reader.
    const std::vector<std::string> seeds = {
        R"({"abbreviationLength":4,"app":"org.gnome.TextEditor","expansionLength":195,"kind":"expansion",)"
        R"("label":"Email \"sig\" \u00e9","ms":14.25,"outcome":"inserted","ts":"2026-12-14T01:39:59.123Z"})",
        R"({"kind":"store","message":"saved","n":-9223372036854775808,"x":[1,2.5e-3,{"y":null,"z":[true,false]}]})",
        "{\"label\":\"caf\xc3\xa9 \xf0\x9f\x98\x80\",\"e\":\"\\ud83d\\ude00\\t\\/\",\"big\":123456789012345678901}",
    };
    // The alphabet holds JSON punctuation, digits, the letters of the literals and stray UTF-8
    // bytes, so many edits give lines that are almost valid.
    const std::string alphabet = "{}[]\":,\\/-+.eE0123456789 tfnul\"\xc3\xa9\xed\xa0\xf0\x9f\x80ux";
    // A fixed seed makes every run try the same lines, so a failure message reproduces.
    std::mt19937 random(20261214);
    FlightFields f;
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string line = seeds[round % seeds.size()];
        // One to three edits per line, each an erase, insert or replace at a random place; the
        // loop stops early if erasing empties the line.
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits && !line.empty(); ++e) {
            const std::size_t at = random() % line.size();
            switch (random() % 3) {
            case 0:
                line.erase(at, 1);
                break;
            case 1:
                line.insert(line.begin() + static_cast<std::ptrdiff_t>(at), alphabet[random() % alphabet.size()]);
                break;
            default:
                line[at] = alphabet[random() % alphabet.size()];
            }
        }
        // With exceptions off, a bad line gives a discarded value instead of throwing, and
        // is_object() is false for it.
        const json document = json::parse(line, nullptr, false);
        const bool mine = f.parse(line);
        bool infinite = false;
        for (const auto& [key, value] : f.fields()) {
            infinite = infinite || (value.type == Type::floating && !std::isfinite(value.floating));
        }
        // Lines where the reader kept an infinite number are skipped, since that is where the two
        // are expected to differ.
        if (infinite) {
            continue; // the one place the reader is kinder than the parser
        }
        // Acceptance must match both ways: the reader takes no line nlohmann rejects and rejects
        // no object nlohmann takes.
        ASSERT_EQ(mine, document.is_object()) << line;
        if (!mine) {
            continue;
        }
        ++accepted;
        ASSERT_EQ(f.fields().empty(), document.empty()) << line;
        // Every key nlohmann reports must be found with the same type and value, so a key the
        // reader lost or mistyped fails here.
        for (const auto& [key, value] : document.items()) {
            const auto* read = f.find(key);
            ASSERT_NE(read, nullptr) << line;
            switch (value.type()) {
            case json::value_t::string:
                EXPECT_EQ(read->text, value.get<std::string>()) << line;
                break;
            case json::value_t::number_integer:
                EXPECT_EQ(read->type, Type::integer) << line;
                EXPECT_EQ(read->integer, value.get<std::int64_t>()) << line;
                break;
            case json::value_t::number_unsigned:
                EXPECT_EQ(read->type, Type::unsignedInteger) << line;
                EXPECT_EQ(read->unsignedInteger, value.get<std::uint64_t>()) << line;
                break;
            case json::value_t::number_float:
                EXPECT_EQ(read->type, Type::floating) << line;
                // Exact equality: both must round the same decimal text to the very same double.
                EXPECT_EQ(read->floating, value.get<double>()) << line;
                break;
            case json::value_t::boolean:
                EXPECT_EQ(read->boolean, value.get<bool>()) << line;
                break;
            case json::value_t::null:
                EXPECT_EQ(read->type, Type::null) << line;
                break;
            case json::value_t::object:
                EXPECT_EQ(read->type, Type::object) << line;
                break;
            // Among values parsed from text, only arrays remain at this point.
            default:
                EXPECT_EQ(read->type, Type::array) << line;
            }
        }
    }
    // Guards against a vacuous pass: if edits broke nearly every line, too few values would be
    // compared.
    EXPECT_GT(accepted, 1000) << "enough bent lines still parse to compare values";
}
