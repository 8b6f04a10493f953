// SPDX-License-Identifier: GPL-3.0-or-later
#include <random>

#include <gtest/gtest.h>

#include "SyncFixture.h"
#include "core/Base64.h"
#include "core/Document.h"
#include "core/Schema.h"
#include "sync/couch/GroupRecord.h"
#include "sync/lzfse/Lzfse.h"

namespace typlark::sync::couch {
namespace {

using test::group;
using test::snippet;
using Json = nlohmann::json;

// The generator is seeded the same on every call, so a given size always yields the same letters
// and the search below is repeatable; letters drawn at random from 62 characters leave LZFSE
// little to compress.
std::string randomLetters(std::size_t size)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::mt19937 rng(5);
    std::string out(size, 'a');
    for (char& c : out) {
        c = alphabet[rng() % 62];
    }
    return out;
}

// Encodes the group as a current-schema document and LZFSE-compresses it; this is the size the
// test compares with inlineLimit.
std::size_t compressedSize(const core::SnippetGroup& g)
{
    return lzfse::encode(core::Document<core::SnippetGroup>(core::Schema::current, g).encode()).size();
}

// A group whose compressed document has exactly `target` bytes: its one
// snippet's content is incompressible, so each letter more is a byte more.
core::SnippetGroup groupCompressingTo(std::size_t target)
{
    auto g = group("Big", {snippet("big")});
    // Starts 400 letters short of the target to leave room for the rest of the document; `target`
    // must exceed 400.
    std::size_t letters = target - 400;
    for (int round = 0; round < 20; ++round) {
        g.snippets[0].content = randomLetters(letters);
        const std::size_t size = compressedSize(g);
        if (size == target) {
            return g;
        }
        // Corrects by the miss: with target 1000, 600 letters giving 1003 bytes, the next round
        // tries 597; up to 20 rounds allow for the compressed size moving by more or less than the
        // letters do.
        letters = letters + target - size;
    }
    ADD_FAILURE() << "could not reach " << target << " compressed bytes";
    return g;
}

// Builds the inline form: the JSON LZFSE-compressed, then Base64-encoded, as placed in the body's
// "payload" field.
std::string compressedPayload(const std::string& json)
{
    const std::string packed = lzfse::encode(json);
    return core::base64Encode(core::Bytes(packed.begin(), packed.end()));
}

TEST(GroupRecord, InlineUpToTheLimitThenAttachment)
{
    // A group compressing to exactly inlineLimit bytes is still stored inline.
    const auto atLimit = groupCompressingTo(GroupRecord::inlineLimit);
    CouchDocument doc;
    doc.id = atLimit.id.toString();
    GroupRecord::encode(atLimit, doc);
    EXPECT_TRUE(doc.body.contains("payload"));
    EXPECT_FALSE(doc.attachment.has_value());

    const auto over = groupCompressingTo(GroupRecord::inlineLimit + 1);
    GroupRecord::encode(over, doc); // into the document that held the inline payload
    // Re-encoding must drop the old inline payload, since decoding reads an inline payload before
    // any attachment.
    EXPECT_FALSE(doc.body.contains("payload"));
    ASSERT_TRUE(doc.attachment.has_value());
    EXPECT_EQ(doc.attachment->size(), GroupRecord::inlineLimit + 1);
    EXPECT_EQ(doc.body["type"], "SnippetGroup");
    // With the payload attached, the body still names the record type and schema version.
    EXPECT_EQ(doc.body["schemaVersion"], 1);
    const auto back = GroupRecord::decode(doc);
    ASSERT_TRUE(back.ok()) << back.error().message();
    EXPECT_EQ(back->snippets[0].content, over.snippets[0].content);

    const auto small = group("Small", {snippet("s")});
    GroupRecord::encode(small, doc); // into the document that held the attachment
    EXPECT_FALSE(doc.attachment.has_value());
    EXPECT_TRUE(doc.body.contains("payload"));
}

TEST(GroupRecord, RoundTripAndWhatDecodingIgnores)
{
    auto g = group("Work", {snippet("sig", "Kind regards"), snippet("addr", "1 Main St")});
    CouchDocument doc;
    doc.id = g.id.toString();
    doc.rev = "3-abc";
    GroupRecord::encode(g, doc);
    EXPECT_EQ(doc.rev, "3-abc");
    EXPECT_EQ(doc.body["modifiedAt"], core::iso8601(g.modifiedAt));
    // The decoded group still equals `g` after this change, so decode takes the date from the
    // payload alone.
    doc.body["modifiedAt"] = "2001-01-01T00:00:00Z";
    const auto back = GroupRecord::decode(doc);
    ASSERT_TRUE(back.ok()) << back.error().message();
    EXPECT_EQ(*back, g);
}

TEST(GroupRecord, WhichPayloadIsReadAndHowReadingFails)
{
    const auto inlineGroup = group("Inline");
    const auto attachedGroup = group("Attached");
    CouchDocument both;
    GroupRecord::encode(attachedGroup, both);
    CouchDocument attached;
    attached.attachment = lzfse::encode(core::Document<core::SnippetGroup>(1, attachedGroup).encode());
    both = attached;
    // `both` now holds the attachment plus an inline payload of another group; decoding must pick
    // the inline one.
    both.body["payload"] = compressedPayload(core::Document<core::SnippetGroup>(1, inlineGroup).encode());
    ASSERT_TRUE(GroupRecord::decode(both).ok());
    EXPECT_EQ(GroupRecord::decode(both)->name, "Inline");
    EXPECT_EQ(GroupRecord::decode(attached)->name, "Attached");

    // A schemaVersion above the one these documents are written with must fail as a document
    // error.
    Json newer = core::Document<core::SnippetGroup>(1, inlineGroup).toJson();
    newer["schemaVersion"] = 2;
    CouchDocument missing;
    // Stands for a document that names an attachment whose bytes could not be read.
    missing.attachmentMissing = true;
    CouchDocument badLzfse;
    // Valid Base64 whose decoded bytes are not an LZFSE stream, so decoding fails at
    // decompression.
    badLzfse.body["payload"] = core::base64Encode(core::Bytes{'b', 'v', 'x', '?'});
    CouchDocument notBase64;
    // Contains no Base64 characters at all.
    notBase64.body["payload"] = "%%%";
    CouchDocument newerDoc;
    newerDoc.body["payload"] = compressedPayload(newer.dump());
    struct Case {
        const char* name;
        CouchDocument doc;
        GroupRecordError::Code code;
    };
    const std::vector<Case> cases = {
        {"neither", CouchDocument{}, GroupRecordError::Code::empty},
        {"attachment named, bytes missing", missing, GroupRecordError::Code::attachmentUnreadable},
        {"not LZFSE", badLzfse, GroupRecordError::Code::compression},
        {"not Base64", notBase64, GroupRecordError::Code::payloadNotBase64},
        {"newer schema", newerDoc, GroupRecordError::Code::document},
    };
    for (const auto& c : cases) {
        const auto decoded = GroupRecord::decode(c.doc);
        ASSERT_FALSE(decoded.ok()) << c.name;
        EXPECT_EQ(decoded.error().code(), c.code) << c.name;
    }
    EXPECT_EQ(GroupRecord::decode(CouchDocument{}).error().typeName(), "GroupRecordError");
}

TEST(GroupRecord, OlderDocumentsAreMigrated)
{
    auto g = group("Old", {snippet("old", "content")});
    Json old = core::Document<core::SnippetGroup>(1, g).toJson();
    // A version-0 document holds each snippet's abbreviation under "trigger"; decoding must
    // migrate it back into `abbreviation`.
    old["schemaVersion"] = 0;
    for (auto& item : old["payload"]["snippets"]) {
        item["trigger"] = item["abbreviation"];
        item.erase("abbreviation");
    }
    CouchDocument doc;
    doc.body["payload"] = compressedPayload(old.dump());
    const auto back = GroupRecord::decode(doc);
    ASSERT_TRUE(back.ok()) << back.error().message();
    EXPECT_EQ(back->snippets.at(0).abbreviation, "old");
}

} // namespace
} // namespace typlark::sync::couch
