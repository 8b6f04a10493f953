// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>

#include "core/Result.h"
#include "core/SnippetGroup.h"
#include "sync/couch/CouchDocument.h"

namespace typlark::sync::couch {

// Why a record could not be written or read.
class GroupRecordError {
public:
    enum class Code {
        empty, // neither the inline payload nor the attachment
        attachmentUnreadable, // the attachment is named but its bytes are not there
        payloadNotBase64,
        compression, // not LZFSE, or it unpacks to too much
        document, // the group document inside is not one this version reads
    };
    GroupRecordError() = default;
    GroupRecordError(Code code, std::string detail)
        : m_code(code)
        , m_detail(std::move(detail))
    {
    }
    Code code() const { return m_code; }
    // For log lines.
    std::string typeName() const;
    const std::string& message() const { return m_detail; }

private:
    Code m_code = Code::empty;
    std::string m_detail;
};

// The codec between a group and its document on the server: `_id` the
// group's upper-case UUID, `type` "SnippetGroup", `payload` the LZFSE of
// the group document in Base64 (readable by whoever runs the server), or,
// above 750,000 compressed bytes, the attachment `payload.lzfse`;
// `modifiedAt` and `schemaVersion` 1 beside it.
namespace GroupRecord {

inline constexpr const char* recordType = "SnippetGroup";
inline constexpr std::size_t inlineLimit = 750000;

// Fills the body and attachment of `doc` (its id and revision stay). The
// payload field not used is removed, so a document saved before never
// keeps both.
void encode(const core::SnippetGroup& group, CouchDocument& doc);

core::Result<core::SnippetGroup, GroupRecordError> decode(const CouchDocument& doc);

} // namespace GroupRecord

} // namespace typlark::sync::couch
