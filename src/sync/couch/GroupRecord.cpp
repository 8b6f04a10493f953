// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/couch/GroupRecord.h"

#include "core/Base64.h"
#include "core/Date.h"
#include "core/Document.h"
#include "core/Schema.h"
#include "sync/lzfse/Lzfse.h"

namespace typlark::sync::couch {

// The name depends only on the code, never on the detail text. Compression failures report as
// "LzfseError" and document failures as "StoreError". The return after the switch covers a code
// value outside the enum.
std::string GroupRecordError::typeName() const
{
    switch (m_code) {
    case Code::empty:
        return "GroupRecordError";
    case Code::attachmentUnreadable:
        return "GroupRecordError (attachment)";
    case Code::payloadNotBase64:
        return "GroupRecordError (payload)";
    case Code::compression:
        return "LzfseError";
    case Code::document:
        return "StoreError";
    }
    return "GroupRecordError";
}

namespace GroupRecord {

void encode(const core::SnippetGroup& group, CouchDocument& doc)
{
    // The group is serialized with the current schema and then LZFSE-compressed. The limit is
    // tested on the compressed size. For example, 800,000 compressed bytes go to the attachment,
    // while 700,000 are inlined as 933,336 Base64 characters.
    const std::string bytes = core::Document<core::SnippetGroup>(core::Schema::current, group).encode();
    std::string compressed = lzfse::encode(bytes);
    if (compressed.size() > inlineLimit) {
        doc.body.erase("payload");
        doc.attachment = std::move(compressed);
    } else {
        doc.body["payload"] = core::base64Encode(core::Bytes(compressed.begin(), compressed.end()));
        doc.attachment.reset();
    }
    // Reset on every encode, because a document filled here always holds its bytes, inline or
    // attached.
    doc.attachmentMissing = false;
    doc.body["type"] = recordType;
    doc.body["modifiedAt"] = core::iso8601(group.modifiedAt);
    doc.body["schemaVersion"] = 1;
}

core::Result<core::SnippetGroup, GroupRecordError> decode(const CouchDocument& doc)
{
    std::string compressed;
    // The inline payload wins when both are present. The attachment is read only when "payload" is
    // absent or not a string.
    const auto payload = doc.body.find("payload");
    if (payload != doc.body.end() && payload->is_string()) {
        const auto bytes = core::base64Decode(payload->get<std::string>());
        if (!bytes) {
            return GroupRecordError(GroupRecordError::Code::payloadNotBase64, "The record's payload is not Base64.");
        }
        compressed.assign(bytes->begin(), bytes->end());
    } else if (doc.attachment) {
        compressed = *doc.attachment;
    } else if (doc.attachmentMissing) {
        return GroupRecordError(GroupRecordError::Code::attachmentUnreadable,
                                "The record's attachment could not be read.");
    } else {
        return GroupRecordError(GroupRecordError::Code::empty, "The record holds no group.");
    }
    // Compression failures keep the LZFSE library's own sentence as the detail.
    auto bytes = lzfse::decode(compressed);
    if (!bytes) {
        return GroupRecordError(GroupRecordError::Code::compression, lzfse::message(bytes.error()));
    }
    auto document = core::Schema::decode<core::SnippetGroup>(*bytes, core::Schema::FileKind::group, "record.json");
    if (!document) {
        // Schema failures, such as an unreadable or unsupported group document, pass their message
        // through unchanged.
        return GroupRecordError(GroupRecordError::Code::document, document.error().message());
    }
    return std::move(document.value().payload);
}

} // namespace GroupRecord

} // namespace typlark::sync::couch
