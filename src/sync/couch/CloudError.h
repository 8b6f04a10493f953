// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/Result.h"

namespace typlark::sync::couch {

struct CouchDocument;

// Why a request to the CouchDB server failed, in the codes the sync engine
// acts on. HTTP statuses without a code of their own keep their number.
class CloudError {
public:
    enum Code : int {
        networkUnavailable = 3, // could not connect
        networkFailure = 4, // timeout, reset, or another transport failure
        serviceUnavailable = 6, // 503
        requestRateLimited = 7, // 429
        notAuthenticated = 9, // 401
        unknownItem = 11, // 404 of a document
        serverRecordChanged = 14, // 409: the document has a newer revision
        zoneBusy = 23,
        quotaExceeded = 25, // 507
        zoneNotFound = 26, // 404 of the database
        userDeletedZone = 28, // the database went away while running
        cancelled = 20, // the request was stopped here
        notCouchDB = 1, // an answer no CouchDB server gives (HTML, a wrong shape, too large)
    };

    CloudError() = default;
    // A transport failure: the shared transport's code (net::causeOf reads it)
    // and text.
    static CloudError network(int transferCode, std::string text);
    // An HTTP answer outside 2xx. `databaseLevel`: a 404 means the database.
    static CloudError http(long status, std::string reason, bool databaseLevel = false);
    static CloudError cancel();
    // The address answered, but not as a CouchDB server does.
    static CloudError notCouchDBAnswer(std::string detail);

    int code() const { return m_code; }
    long status() const { return m_status; } // 0 for transport failures
    int transferCode() const { return m_transferCode; }
    const std::string& detail() const { return m_detail; }

    // What the server asked us to wait before retrying, when it said.
    std::optional<std::chrono::seconds> retryAfter;
    // For serverRecordChanged: the server's current document, when it could
    // be fetched.
    std::shared_ptr<const CouchDocument> serverRecord;

    // Short technical text for log lines: "HTTP 409", "network (<text>)".
    std::string logText() const;
    // Whether the engine should try again later on its own.
    bool retryable() const;
    // The user's sentence for a failed exchange.
    std::string describe() const;

    CloudError withCode(int code) const
    {
        CloudError copy = *this;
        copy.m_code = code;
        return copy;
    }

private:
    int m_code = 0;
    long m_status = 0;
    int m_transferCode = 0;
    std::string m_detail;
};

template <typename T> using CloudResult = core::Result<T, CloudError>;

} // namespace typlark::sync::couch
