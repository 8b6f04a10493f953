// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "StoreTempDir.h"
#include "core/AtomicFile.h"
#include "core/Schema.h"
#include "core/SnippetGroup.h"

using namespace typlark::core;
using nlohmann::json;

namespace {

// A payload that keeps whatever object it is given, to see what the
// migration hands to a record decoder.
struct Raw {
    // Holds the payload object exactly as the decoder received it, so a test can compare what the
    // migration produced key by key.
    json value;
    json toJson() const { return value; }
    // Accepts any JSON object unchanged and refuses every other type with a wrongType error, so a
    // payload that is not an object surfaces as a decode failure.
    static Result<Raw, DecodeError> fromJson(const json& v)
    {
        if (!v.is_object()) {
            return DecodeError::wrongType("an object", "something else");
        }
        return Raw{v};
    }
    bool operator==(const Raw&) const = default;
};

// Serialises the JSON back to text and decodes it under a fixed path whose last component is
// A.json; error messages are expected to start with that file name. The kind defaults to group,
// which decides whether the old-format migration runs.
Result<Document<Raw>, StoreError> decodeRaw(const json& top, Schema::FileKind kind = Schema::FileKind::group)
{
    return Schema::decode<Raw>(top.dump(), kind, "/lib/groups/A.json");
}

} // namespace

// Each case pairs raw file text with the StoreError code it must give. Empty text, cut-off text
// and a bare top-level string all give notJson, while an array gives notAnObject. Version 2 is
// refused as newer. Version 1 with no payload, or with a payload that is not an object, is
// invalidRecord.
TEST(SchemaTest, RefusalsAndParseErrors)
{
    struct Case {
        std::string bytes;
        StoreError::Code code;
    };
    const std::vector<Case> cases = {
        {"", StoreError::Code::notJson},
        {"{\"payload\": ", StoreError::Code::notJson},
        {"\"just a string\"", StoreError::Code::notJson},
        {"[1, 2]", StoreError::Code::notAnObject},
        {R"({"schemaVersion": 2, "payload": {}})", StoreError::Code::newerThanThisApp},
        {R"({"schemaVersion": 1})", StoreError::Code::invalidRecord},
        {R"({"schemaVersion": 1, "payload": 3})", StoreError::Code::invalidRecord},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto decoded = Schema::decode<Raw>(c.bytes, Schema::FileKind::group, "/lib/groups/A.json");
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().code(), c.code);
        // Messages name the file by its last path component, as "A.json" from
        // "/lib/groups/A.json", never by the whole path.
        EXPECT_TRUE(decoded.error().message().starts_with("A.json")) << decoded.error().message();
    }
}

TEST(SchemaTest, NewerSchemaNamesFileAndVersions)
{
    auto decoded = decodeRaw({{"schemaVersion", 2}, {"payload", json::object()}});
    ASSERT_FALSE(decoded);
    // The error carries the path and both versions: 2 found in the file, 1 the highest this code
    // reads.
    EXPECT_EQ(decoded.error(), StoreError::newerThanThisApp("/lib/groups/A.json", 2, 1));
    EXPECT_EQ(decoded.error().message(),
              "A.json was written by a newer Typlark (schema 2; this app reads up to 1). Update Typlark to open it.");
    // notAnObject also trims the path down to its file name.
    EXPECT_EQ(StoreError::notAnObject("/x/A.json").message(), "A.json is not a JSON object.");
}

// At the current version the payload reaches the decoder untouched: its unknown "other" key stays,
// and its snippet keeps both trigger and abbreviation. The top-level "extra" key beside the
// envelope is ignored.
TEST(SchemaTest, CurrentVersionIsDecodedAsItStands)
{
    const json payload = {{"snippets", {{{"trigger", "t"}, {"abbreviation", "a"}}}}, {"other", 1}};
    auto decoded = decodeRaw({{"schemaVersion", 1}, {"payload", payload}, {"extra", true}});
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->schemaVersion, 1);
    EXPECT_EQ(decoded->payload.value, payload);
}

TEST(SchemaTest, VersionZeroFilesAreMigrated)
{
    struct Case {
        const char* name;
        json top;
        Schema::FileKind kind;
        json payload;
    };
    // Of the three snippets, the first has only a string trigger, the second only a numeric
    // trigger, and the third has both keys. In migratedGroup a lone trigger becomes abbreviation
    // whatever its type, while the third snippet, which already has an abbreviation, is left with
    // both keys.
    const json bareGroup = {
        {"name", "G"},
        {"snippets", {{{"trigger", ";a"}}, {{"trigger", 7}}, {{"trigger", "t"}, {"abbreviation", "b"}}}}};
    const json migratedGroup = {
        {"name", "G"},
        {"snippets", {{{"abbreviation", ";a"}}, {{"abbreviation", 7}}, {{"trigger", "t"}, {"abbreviation", "b"}}}}};
    // Puts schemaVersion straight onto the bare group object, with no payload key around it.
    auto withVersion = [](json top, json version) {
        top["schemaVersion"] = std::move(version);
        return top;
    };
    // A snippet list holding a non-object: the expected result is the input unchanged, so even its
    // object snippet keeps "trigger".
    const json mixed = {{"snippets", {{{"trigger", "x"}}, "not an object"}}};
    // An envelope without a version yields its payload and drops other top-level keys. A settings
    // file is not rewritten. The string "1", -3, INT64_MIN and 0.5 are all read as version 0, so
    // the group is migrated.
    const std::vector<Case> cases = {
        {"envelope without version",
         {{"payload", {{"name", "P"}}}, {"dropped", 1}},
         Schema::FileKind::group,
         {{"name", "P"}}},
        {"bare group", bareGroup, Schema::FileKind::group, migratedGroup},
        {"bare group read as settings", bareGroup, Schema::FileKind::settings, bareGroup},
        {"version as a string", withVersion(bareGroup, "1"), Schema::FileKind::group, migratedGroup},
        {"negative version", withVersion(bareGroup, -3), Schema::FileKind::group, migratedGroup},
        {"huge negative version", withVersion(bareGroup, INT64_MIN), Schema::FileKind::group, migratedGroup},
        {"fractional version", withVersion(bareGroup, 0.5), Schema::FileKind::group, migratedGroup},
        {"snippets not all objects", mixed, Schema::FileKind::group, mixed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decodeRaw(c.top, c.kind);
        // Every case decodes and reports version 1 afterwards.
        ASSERT_TRUE(decoded) << decoded.error().message();
        EXPECT_EQ(decoded->schemaVersion, 1);
        EXPECT_EQ(decoded->payload.value, c.payload);
    }
}

// Reads an old group from disk into the real SnippetGroup type. The migrated trigger becomes the
// snippet's abbreviation, and nothing of it is left among the unknown keys.
TEST(SchemaTest, OldGroupFileReadsAsAGroup)
{
    typlark::test::TempDir dir;
    typlark::test::writeFile(dir / "old.json", R"({
        "id": "e621e1f8-c36c-495a-93fc-0c247a3e6e5f", "name": "Old",
        "snippets": [{"id": "0D6B1B3C-1B52-4C5B-9C1E-3E1B6A3F0C11", "trigger": ";sig", "content": "Best"}]
    })");
    auto document = Schema::read<SnippetGroup>(dir / "old.json", Schema::FileKind::group);
    ASSERT_TRUE(document) << document.error().message();
    ASSERT_EQ(document->payload.snippets.size(), 1u);
    EXPECT_EQ(document->payload.snippets[0].abbreviation, ";sig");
    EXPECT_TRUE(document->payload.snippets[0].extra().empty());

    // A file that does not exist fails as readFailed, not as a parse error.
    auto missing = Schema::read<SnippetGroup>(dir / "missing.json", Schema::FileKind::group);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code(), StoreError::Code::readFailed);
}

// In the encoded text, "payload" comes before "schemaVersion". Decoding that text again, here as
// settings, gives an equal Document.
TEST(SchemaTest, DocumentWritesPayloadBeforeVersion)
{
    const Document<Raw> document(Schema::current, Raw{{{"a", 1}}});
    const std::string text = document.encode();
    EXPECT_LT(text.find("\"payload\""), text.find("\"schemaVersion\""));
    auto back = Schema::decode<Raw>(text, Schema::FileKind::settings, "s.json");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, document);
}

// Conflict copies, shadows, sync state and backup manifests are all read
// here: none of them may hang on a pipe or stream a device.
TEST(SchemaTest, ReadingAPipeADeviceOrAnOversizedFileFailsAtOnce)
{
    typlark::test::TempDir dir;
    const auto pipe = dir.path() / "pipe.json";
    // A named pipe; opening it for reading would block until a writer appears.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto zero = dir.path() / "zero.json";
    // A symlink to a character device; the read follows it and must still refuse with
    // notRegularFile.
    std::filesystem::create_symlink("/dev/zero", zero);
    const auto huge = dir.path() / "huge.json";
    typlark::test::writeFile(huge, "");
    // A file one byte over AtomicFile::readLimit, made by resizing without writing data, so it
    // costs no disk space.
    std::filesystem::resize_file(huge, AtomicFile::readLimit + 1); // sparse
    for (const auto& [file, code] :
         {std::pair{pipe, StoreError::Code::notRegularFile}, std::pair{zero, StoreError::Code::notRegularFile},
          std::pair{dir.path(), StoreError::Code::notRegularFile}, std::pair{huge, StoreError::Code::tooLarge}}) {
        SCOPED_TRACE(file.filename().string());
        const auto read = Schema::read<SnippetGroup>(file, Schema::FileKind::group);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().code(), code);
    }
    // Checks that the failed read left the pipe in place as a FIFO.
    EXPECT_EQ(std::filesystem::symlink_status(pipe).type(), std::filesystem::file_type::fifo);
}
