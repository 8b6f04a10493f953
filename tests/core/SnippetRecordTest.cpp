// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>

#include "core/JSONCoding.h"
#include "core/SnippetGroup.h"

using namespace typlark::core;
using nlohmann::json;

namespace {

// The instant passed to every decode; it fills a missing creation date.
const Date kNow = *parseIso8601("2025-03-05T14:07:09Z");
constexpr const char* kId = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

// Parses through JSONCoding. On failure it records a non-fatal failure and returns null JSON, so
// the test continues.
json parsed(std::string_view text)
{
    auto result = JSONCoding::parse(text);
    if (!result.ok()) {
        ADD_FAILURE() << text << ": " << result.error().message();
        return json();
    }
    return result.value();
}

// Decodes a snippet with kNow as the reading instant. On failure it records the error and returns
// a default Snippet.
Snippet readSnippet(const json& value)
{
    auto result = Snippet::fromJson(value, kNow);
    if (!result.ok()) {
        ADD_FAILURE() << result.error().message();
        return Snippet();
    }
    return result.value();
}

} // namespace

// Each input is read, written back, and compared with what a file must hold
// afterwards; reading that output again gives the same record.
TEST(SnippetJson, RoundTrips)
{
    // An output of nullptr means the input must come back exactly as given.
    struct Case {
        const char* name;
        const char* input;
        const char* output;
    };
    // A lower-case id is written in upper case. The always-written keys appear with their
    // defaults, a missing createdAt becomes kNow, and a missing or null modifiedAt copies
    // createdAt. An offset of +02:00 moves 03:04:05.900 to 01:04:05Z, and the fraction is dropped.
    // Keys such as isRegex, customPrefix and fields are left out at their defaults. Unknown
    // top-level keys are kept verbatim, nulls and nesting included, but an unknown key inside the
    // known script record is dropped.
    const Case cases[] = {
        {"only an id, in lower case", R"({"id": "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"})",
         R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "label": "", "abbreviation": "", "content": "",
             "tags": [], "notes": "", "createdAt": "2025-03-05T14:07:09Z", "modifiedAt": "2025-03-05T14:07:09Z",
             "expansionCount": 0})"},
        {"nulls read as missing",
         R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "label": null, "timing": null, "isRegex": null,
             "fields": null, "createdAt": "2024-01-02T03:04:05Z", "modifiedAt": null})",
         R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "label": "", "abbreviation": "", "content": "",
             "tags": [], "notes": "", "createdAt": "2024-01-02T03:04:05Z", "modifiedAt": "2024-01-02T03:04:05Z",
             "expansionCount": 0})"},
        {"defaults of written-when-set keys are left out",
         R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "isRegex": false, "customPrefix": "", "fields": [],
             "createdAt": "2024-01-02T03:04:05.900+02:00", "modifiedAt": "2024-01-02T03:04:05Z"})",
         R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "label": "", "abbreviation": "", "content": "",
             "tags": [], "notes": "", "createdAt": "2024-01-02T01:04:05Z", "modifiedAt": "2024-01-02T03:04:05Z",
             "expansionCount": 0})"},
        {"every optional",
         R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "label": "Sig", "abbreviation": "sig",
             "content": "Best,\n{name}", "tags": ["mail", "work"], "notes": "n/a",
             "createdAt": "2024-01-02T03:04:05Z", "modifiedAt": "2024-02-02T03:04:05Z", "expansionCount": 12,
             "lastExpandedAt": "2024-03-02T03:04:05Z", "timing": "dropDelimiter", "caseMode": "adapt",
             "isRegex": true, "prefixMode": "custom", "customPrefix": ",",
             "terminators": {"tab": true, "space": false, "newline": true, "punctuation": false, "custom": "~"},
             "fields": [{"name": "name", "kind": "popup", "defaultValue": "", "choices": ["B", "C"],
                         "dateFormat": "", "on": true, "hint": "Who"}],
             "richText": "e1xydGYxfQ==",
             "script": {"language": "appleScript", "body": "return 1", "timeout": 5},
             "ai": {"provider": "openai", "model": "", "instruction": "Say hi", "maxTokens": 200,
                    "timeout": 30.5}})",
         nullptr},
        {"unknown keys of any depth, nested unknown keys dropped",
         R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "color": "red", "gone": null, "n": 42,
             "deep": [{"b": [1, {"z": [], "a": null}]}, 2.5],
             "script": {"language": "shell", "body": "date", "timeout": 1, "future": true},
             "createdAt": "2024-01-02T03:04:05Z"})",
         R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "label": "", "abbreviation": "", "content": "",
             "tags": [], "notes": "", "createdAt": "2024-01-02T03:04:05Z", "modifiedAt": "2024-01-02T03:04:05Z",
             "expansionCount": 0, "color": "red", "gone": null, "n": 42,
             "deep": [{"b": [1, {"z": [], "a": null}]}, 2.5],
             "script": {"language": "shell", "body": "date", "timeout": 1}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Snippet snippet = readSnippet(parsed(c.input));
        const json expected = parsed(c.output ? c.output : c.input);
        // On a mismatch the encoded form is printed, which makes the differing key easy to spot.
        EXPECT_EQ(snippet.toJson(), expected) << JSONCoding::encode(snippet.toJson());
        // Reading the written form and writing it again must give the same JSON, so encoding is
        // stable after one pass.
        EXPECT_EQ(readSnippet(snippet.toJson()).toJson(), expected);
    }
}

TEST(SnippetJson, ReadsFieldsAsWritten)
{
    const Snippet s = readSnippet(parsed(R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "color": "red",
        "richText": "e1xydGYxfQ==", "timing": "immediately", "ai": {"provider": "openai", "model": "",
        "instruction": "x", "maxTokens": 5, "timeout": 2}})"));
    // timing is read from its raw value, and richText is Base64-decoded into the bytes shown.
    EXPECT_EQ(s.timing, ExpansionTiming::immediately);
    EXPECT_EQ(s.richText(), (Bytes{'{', '\\', 'r', 't', 'f', '1', '}'}));
    // With no dates in the input, both createdAt and modifiedAt are the reading instant.
    EXPECT_EQ(s.createdAt, kNow);
    EXPECT_EQ(s.modifiedAt, kNow);
    ASSERT_TRUE(s.ai().has_value());
    EXPECT_EQ(s.ai()->model, ""); // reading keeps a stored empty model
    EXPECT_EQ(s.extra().at("color"), "red");
    // With rich text and an AI request present, the snippet is not plain text.
    EXPECT_FALSE(s.isPlainText());
}

// Equality covers plain fields such as expansionCount and the unknown keys. These are compared as
// JSON values, so 0 and -0.0 match, but a different number or an emptied extra does not.
TEST(SnippetJson, EqualityCoversEveryFieldAndUnknownKeys)
{
    const Snippet base = readSnippet(parsed(R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "x": {"a": 0}})"));
    Snippet other = base;
    EXPECT_EQ(other, base);
    other.rare().expansionCount = 1;
    EXPECT_NE(other, base);
    other = base;
    other.rare().extra["x"] = json{{"a", -0.0}};
    EXPECT_EQ(other, base); // 0 and -0 are one number
    other.rare().extra["x"] = json{{"a", 1}};
    EXPECT_NE(other, base);
    other = base;
    other.rare().extra.clear();
    EXPECT_NE(other, base);
}

// The rarely set fields are held out of line: a copy must still be a value
// of its own, and equality must still compare what they hold.
TEST(SnippetJson, CopiesOwnTheirOutOfLineFields)
{
    // Sets every out-of-line field through rare(); original is a snapshot used to prove that later
    // edits to copies never reach base.
    Snippet base;
    base.rare().script = SnippetScript{SnippetScript::Language::shell, "date", 5.0};
    base.rare().ai = AIRequest::make(AIRequest::Provider::openai, "", "Summarise", 100, 30);
    base.rare().terminators = Terminators::anyDelimiter();
    base.rare().richText = Bytes{'{', '\\', 'r', 't', 'f', '}'};
    base.rare().tags = std::vector<std::string>{"work"};
    base.rare().notes = "Sent on Fridays";
    const Snippet original = base;

    // Each edit reaches through rare() into one out-of-line field. A copy must then differ while
    // base still equals original, so writing through rare() on a copy must not change storage that
    // base still sees. Assigning base back restores equality.
    const std::vector<std::pair<const char*, std::function<void(Snippet&)>>> edits{
        {"script body", [](Snippet& s) { s.rare().script->body = "uptime"; }},
        {"AI instruction", [](Snippet& s) { s.rare().ai->instruction = "Shorten"; }},
        {"terminators", [](Snippet& s) { s.rare().terminators->tab = false; }},
        {"rich text", [](Snippet& s) { s.rare().richText->push_back('x'); }},
        {"script removed", [](Snippet& s) { s.rare().script = std::nullopt; }},
        {"rich text removed", [](Snippet& s) { s.rare().richText.reset(); }},
        {"tag added", [](Snippet& s) { s.rare().tags.push_back("home"); }},
        {"tags emptied", [](Snippet& s) { s.rare().tags = std::vector<std::string>{}; }},
        {"notes", [](Snippet& s) { s.rare().notes = "Sent on Mondays"; }},
        {"custom prefix", [](Snippet& s) { s.rare().customPrefix = "#"; }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        Snippet copy = base;
        EXPECT_EQ(copy, base);
        edit(copy);
        EXPECT_NE(copy, base);
        EXPECT_EQ(base, original);
        copy = base;
        EXPECT_EQ(copy, base);
    }
    // A default snippet has no script and no terminators of its own, so callers fall back to
    // Terminators::standard(). base carries anyDelimiter.
    Snippet none;
    EXPECT_EQ(none.script(), std::nullopt);
    EXPECT_NE(none, base);
    EXPECT_EQ(none.terminators().value_or(Terminators::standard()), Terminators::standard());
    EXPECT_EQ(base.terminators().value_or(Terminators::standard()), Terminators::anyDelimiter());
    // An emptied field reads, compares and encodes like one never set.
    Snippet emptied = none;
    // Setting notes and clearing them, then setting an empty tag list, must leave a snippet that
    // compares and encodes like one never touched.
    emptied.rare().notes = "x";
    emptied.rare().notes = "";
    emptied.rare().tags = std::vector<std::string>{};
    EXPECT_EQ(emptied, none);
    EXPECT_EQ(emptied.toJson(), none.toJson());
    EXPECT_TRUE(emptied.notes().empty());
    // notes() returns a wrapper whose get() gives the text, here empty.
    EXPECT_EQ(emptied.notes().get(), "");
}

TEST(SnippetJson, MissingCreationDateIsTheReadingInstant)
{
    // A missing createdAt takes whatever instant is passed in. Decoding the same JSON an hour
    // apart therefore gives unequal snippets.
    const json value = {{"id", kId}};
    const Date later = kNow + std::chrono::hours(1);
    EXPECT_EQ(Snippet::fromJson(value, later)->createdAt, later);
    EXPECT_NE(*Snippet::fromJson(value, kNow), *Snippet::fromJson(value, later));
}

TEST(GroupJson, RoundTripsAndDefaults)
{
    struct Case {
        const char* name;
        const char* input;
        const char* output;
    };
    // With only an id, the defaults are written: name "Untitled", empty prefix, global prefix
    // mode, order 0, delimiter timing, ignore case, plainTextOnly true, dates at kNow and no
    // snippets. An empty name is kept as given. A prefix with no mode is read as custom, readOnly
    // false is left out, and a null plainTextOnly takes its default. An explicit prefix mode wins
    // over any prefix. Negative order, readOnly true, packID and the unknown "sync" key all
    // survive.
    const Case cases[] = {
        {"only an id", R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})",
         R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "Untitled", "prefix": "",
             "prefixMode": "global", "order": 0, "timing": "delimiter", "caseMode": "ignore",
             "plainTextOnly": true, "excludedApps": [], "createdAt": "2025-03-05T14:07:09Z",
             "modifiedAt": "2025-03-05T14:07:09Z", "snippets": []})"},
        {"empty name kept, prefix without mode is custom, readOnly false left out",
         R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "", "prefix": ";;", "readOnly": false,
             "plainTextOnly": null, "createdAt": "2024-01-02T03:04:05Z"})",
         R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "", "prefix": ";;",
             "prefixMode": "custom", "order": 0, "timing": "delimiter", "caseMode": "ignore",
             "plainTextOnly": true, "excludedApps": [], "createdAt": "2024-01-02T03:04:05Z",
             "modifiedAt": "2024-01-02T03:04:05Z", "snippets": []})"},
        {"a present prefix mode stands whatever the prefix",
         R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "Mail", "prefix": ";;", "prefixMode": "none",
             "terminators": {"tab": false, "space": true, "newline": false, "punctuation": true, "custom": ""},
             "order": -3, "timing": "immediately", "caseMode": "sensitive", "plainTextOnly": false,
             "excludedApps": ["org.gnome.Terminal"], "createdAt": "2024-01-02T03:04:05Z",
             "modifiedAt": "2024-05-02T03:04:05Z", "readOnly": true, "packID": "emoji",
             "snippets": [{"id": "0A21E1F8-C36C-495A-93FC-0C247A3E6E5F", "label": "a", "abbreviation": "b",
                           "content": "c", "tags": [], "notes": "", "createdAt": "2024-01-02T03:04:05Z",
                           "modifiedAt": "2024-01-02T03:04:05Z", "expansionCount": 1}],
             "sync": {"etag": [1, 2, {"k": null}]}})",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto group = SnippetGroup::fromJson(parsed(c.input), kNow);
        ASSERT_TRUE(group.ok()) << group.error().message();
        EXPECT_EQ(group->toJson(), parsed(c.output ? c.output : c.input)) << JSONCoding::encode(group->toJson());
        // Reading the written form back gives a group equal to the first one read.
        EXPECT_EQ(*SnippetGroup::fromJson(group->toJson(), kNow), *group);
    }
}

TEST(GroupJson, WithoutSnippetsKeepsEveryOtherField)
{
    const auto group = *SnippetGroup::fromJson(
        parsed(R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "Mail", "prefix": ";;", "prefixMode": "none",
             "terminators": {"tab": false, "space": true, "newline": false, "punctuation": true, "custom": ""},
             "order": -3, "timing": "immediately", "caseMode": "sensitive", "plainTextOnly": false,
             "excludedApps": ["org.gnome.Terminal"], "createdAt": "2024-01-02T03:04:05Z",
             "modifiedAt": "2024-05-02T03:04:05Z", "readOnly": true, "packID": "emoji",
             "snippets": [{"id": "0A21E1F8-C36C-495A-93FC-0C247A3E6E5F"}], "sync": {"etag": 1}})"),
        kNow);
    SnippetGroup expected = group;
    expected.snippets.clear();
    // withoutSnippets keeps every other field, the unknown "sync" key included, and only the
    // snippet list is emptied.
    EXPECT_EQ(group.withoutSnippets(), expected);
}

TEST(GroupJson, GroupEqualityIncludesItsSnippets)
{
    const auto group = *SnippetGroup::fromJson(
        parsed(
            R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "snippets": [{"id": "0A21E1F8-C36C-495A-93FC-0C247A3E6E5F"}]})"),
        kNow);
    SnippetGroup other = group;
    other.snippets[0].rare().extra["note"] = "x";
    // Group equality compares its snippets down to their unknown keys.
    EXPECT_NE(other, group);
}

// One bad value anywhere fails the whole group, naming where it is.
TEST(GroupJson, ReadFailures)
{
    struct Case {
        const char* name;
        // nullptr means the group is written with no "snippets" key at all.
        const char* snippet; // the group's only snippet, or nullptr
        // Appended right after the group's id, so each entry begins with a comma.
        const char* groupKeys; // extra text inside the group object
        DecodeError::Kind kind;
        const char* path;
    };
    using K = DecodeError::Kind;
    // Raw values are case-sensitive. A null script timeout counts as missing. An empty hint is
    // accepted, but a missing one fails at fields[1]. An id one character short is badUuid, and
    // Base64 without its padding is badBase64. Each path runs from the group down to the failing
    // value.
    const Case cases[] = {
        {"bad timing raw value", R"({"id": "0A21E1F8-C36C-495A-93FC-0C247A3E6E5F", "timing": "later"})", "",
         K::unknownValue, "snippets[0].timing"},
        {"raw values are case-sensitive",
         R"({"id": "0A21E1F8-C36C-495A-93FC-0C247A3E6E5F", "ai": {"provider": "OpenAI", "model": "m",
             "instruction": "i", "maxTokens": 1, "timeout": 1}})",
         "", K::unknownValue, "snippets[0].ai.provider"},
        {"bad group prefix mode", nullptr, R"(, "prefixMode": "Global")", K::unknownValue, "prefixMode"},
        {"number for a label", R"({"id": "0A21E1F8-C36C-495A-93FC-0C247A3E6E5F", "label": 5})", "", K::wrongType,
         "snippets[0].label"},
        {"string for order", nullptr, R"(, "order": "3")", K::wrongType, "order"},
        {"fraction for a count", R"({"id": "0A21E1F8-C36C-495A-93FC-0C247A3E6E5F", "expansionCount": 1.5})", "",
         K::wrongType, "snippets[0].expansionCount"},
        {"number among tags", R"({"id": "0A21E1F8-C36C-495A-93FC-0C247A3E6E5F", "tags": ["a", 1]})", "", K::wrongType,
         "snippets[0].tags[1]"},
        {"snippets not an array", nullptr, R"(, "snippets": {})", K::wrongType, "snippets"},
        {"a snippet that is not an object", "7", "", K::wrongType, "snippets[0]"},
        {"string for maxTokens",
         R"({"id": "0A21E1F8-C36C-495A-93FC-0C247A3E6E5F", "ai": {"provider": "openai", "model": "m",
             "instruction": "i", "maxTokens": "100", "timeout": 1}})",
         "", K::wrongType, "snippets[0].ai.maxTokens"},
        {"script without timeout",
         R"({"id": "0A21E1F8-C36C-495A-93FC-0C247A3E6E5F", "script": {"language": "shell", "body": "x"}})", "",
         K::missingKey, "snippets[0].script.timeout"},
        {"null timeout in a script",
         R"({"id": "0A21E1F8-C36C-495A-93FC-0C247A3E6E5F", "script": {"language": "shell", "body": "x",
             "timeout": null}})",
         "", K::missingKey, "snippets[0].script.timeout"},
        {"fill-in field without hint",
         R"({"id": "0A21E1F8-C36C-495A-93FC-0C247A3E6E5F", "fields": [
             {"name": "a", "kind": "text", "defaultValue": "", "choices": [], "dateFormat": "", "on": true, "hint": ""},
             {"name": "b", "kind": "text", "defaultValue": "", "choices": [], "dateFormat": "", "on": true}]})",
         "", K::missingKey, "snippets[0].fields[1].hint"},
        {"group terminators without custom", nullptr,
         R"(, "terminators": {"tab": true, "space": false, "newline": false, "punctuation": false})", K::missingKey,
         "terminators.custom"},
        {"snippet without id", R"({"label": "x"})", "", K::missingKey, "snippets[0].id"},
        {"null snippet id", R"({"id": null})", "", K::missingKey, "snippets[0].id"},
        {"id that is not a UUID", R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5"})", "", K::badUuid, "snippets[0].id"},
        {"date in words", R"({"id": "0A21E1F8-C36C-495A-93FC-0C247A3E6E5F", "createdAt": "5 March 2025"})", "",
         K::badDate, "snippets[0].createdAt"},
        {"rich text that is not Base64", R"({"id": "0A21E1F8-C36C-495A-93FC-0C247A3E6E5F", "richText": "e1xydGYxfQ"})",
         "", K::badBase64, "snippets[0].richText"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds the group text: its id, the extra group keys, the optional one-snippet array,
        // then the closing brace.
        std::string text = R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F")";
        text += c.groupKeys;
        if (c.snippet) {
            text += std::string(R"(, "snippets": [)") + c.snippet + "]";
        }
        text += "}";
        const auto group = SnippetGroup::fromJson(parsed(text), kNow);
        ASSERT_FALSE(group.ok());
        EXPECT_EQ(group.error().kind, c.kind) << group.error().message();
        EXPECT_EQ(group.error().path, c.path) << group.error().message();
    }
    // A group without an id fails, and so does a top-level array.
    EXPECT_FALSE(SnippetGroup::fromJson(parsed(R"({"name": "x"})"), kNow).ok());
    EXPECT_FALSE(SnippetGroup::fromJson(parsed("[]"), kNow).ok());
}

TEST(GroupJson, ReadErrorsAreShortSentences)
{
    // Returns the decode error's message, or "(read)" when the text decodes.
    const auto error = [](const char* text) {
        auto group = SnippetGroup::fromJson(json::parse(text), kNow);
        return group.ok() ? std::string("(read)") : group.error().message();
    };
    // A bad raw value quotes both the path and the value.
    EXPECT_EQ(error(R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "snippets": [
                        {"id": "0A21E1F8-C36C-495A-93FC-0C247A3E6E5F", "timing": "later"}]})"),
              "\"snippets[0].timing\" holds \"later\", which is not one of its values.");
    // A missing key is named on its own. A type mismatch names the expected and the actual type,
    // and a top-level mismatch calls it "The value".
    EXPECT_EQ(error(R"({"name": "x"})"), "The key \"id\" is missing.");
    EXPECT_EQ(error(R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "order": "3"})"),
              "\"order\" should be a whole number but is a string.");
    EXPECT_EQ(error("[]"), "The value should be an object but is an array.");
    // A long bad value is cut to its first 40 characters followed by an ellipsis, so "-more" is
    // dropped.
    EXPECT_EQ(error(R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "createdAt":
                        "0123456789012345678901234567890123456789-more"})"),
              "\"createdAt\" holds \"0123456789012345678901234567890123456789…\", which is not an ISO 8601 date.");
}

TEST(SnippetText, PreviewAndDisplayLabel)
{
    struct Case {
        const char* content;
        const char* preview;
    };
    const Case cases[] = {
        {"\n\n   Hello    there \t\nsecond line", "Hello there"},
        {"   \n\t\n", ""},
        {"", ""},
        {"\r\n\u00a0\u2003 a\u3000\u3000b \u2028c", "a b"},
        {"\u2029\x0b\x0c\u0085 x", "x"},
    };
    for (const auto& c : cases) {
        Snippet s;
        s.content = c.content;
        EXPECT_EQ(s.preview(), c.preview) << c.content;
    }

    Snippet s;
    // The label is used when set, otherwise the abbreviation, otherwise the first 40 characters of
    // the content, otherwise "Untitled". For example, 45 x followed by yyyyy gives 40 x.
    EXPECT_EQ(s.displayLabel(), "Untitled");
    s.content = std::string(45, 'x') + "yyyyy";
    EXPECT_EQ(s.displayLabel(), std::string(40, 'x'));
    s.content = "e\u0301" + std::string(45, 'x');
    // The e with its combining accent counts as one character, so only 39 x follow it.
    EXPECT_EQ(s.displayLabel(), "e\u0301" + std::string(39, 'x'));
    s.abbreviation = "sig";
    EXPECT_EQ(s.displayLabel(), "sig");
    s.label = "Signature";
    EXPECT_EQ(s.displayLabel(), "Signature");
    // A snippet with none of its rich fields set is plain text.
    EXPECT_TRUE(s.isPlainText());
}

TEST(ContentRecords, RulesOfTheirOwn)
{
    // make fills an empty model with a default for the provider and keeps a model that is given.
    EXPECT_EQ(AIRequest::make(AIRequest::Provider::openai, "", "x", 10, 5).model, "gpt-4.1-mini");
    EXPECT_EQ(AIRequest::make(AIRequest::Provider::openai, "o3", "x", 10, 5).model, "o3");
    EXPECT_EQ(AIRequest::make(AIRequest::Provider::anthropic, "", "x", 10, 5).model, "claude-sonnet-5");

    FormField popup;
    popup.kind = FormField::Kind::popup;
    // With no choices the initial choice is empty. It is then the first choice, and defaultValue
    // once set, here one of the choices.
    EXPECT_EQ(popup.initialChoice(), "");
    popup.choices = {"B", "C"};
    EXPECT_EQ(popup.initialChoice(), "B");
    popup.defaultValue = "C";
    EXPECT_EQ(popup.initialChoice(), "C");

    EXPECT_EQ(interpreter(SnippetScript::Language::shell), "/bin/zsh");
    EXPECT_EQ(fromRaw<SnippetScript::Language>("javaScript"), SnippetScript::Language::javaScript);
    // fromRaw matches exactly, so "Popup" is not a Kind.
    EXPECT_EQ(fromRaw<FormField::Kind>("Popup"), std::nullopt);
}
