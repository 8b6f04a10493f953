// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sync/couch/CouchDocument.h"
#include "sync/couch/HttpTransport.h"

namespace typlark::sync::couch {

// The CouchDB HTTP API as sync uses it. Every call blocks and is made on a
// worker thread; `cancel` (from any thread) stops the call in flight and
// every later one until `resume`. Everything the server answers is
// untrusted: shapes are checked, and attachments over 64 MiB are refused.
class CouchServer {
public:
    CouchServer(std::string base, std::shared_ptr<HttpTransport> transport);
    // Cancelled also by whoever else holds the flag (SyncWorkers::cancelFlag).
    CouchServer(std::string base, std::shared_ptr<HttpTransport> transport,
                std::shared_ptr<std::atomic<bool>> cancelled);

    void cancel() { m_cancelled->store(true); }
    void resume() { m_cancelled->store(false); }
    bool cancelled() const { return m_cancelled->load(); }

    struct Session {
        std::string user; // empty when the server names nobody
        std::vector<std::string> roles;
    };
    // GET /_session with the transport's credentials.
    CloudResult<Session> session();

    CloudResult<bool> databaseExists(const std::string& db);
    // PUT /db; an existing database (412) is fine. True when it was made now.
    CloudResult<bool> createDatabase(const std::string& db);
    CloudResult<void> deleteDatabase(const std::string& db);
    CloudResult<std::vector<std::string>> allDatabases();

    struct Change {
        std::string id;
        std::string rev;
        bool deleted = false;
    };
    struct ChangesPage {
        std::vector<Change> changes;
        nlohmann::json lastSeq; // opaque: a string or a number
    };
    // One page of _changes after `since` (null: from the start). With
    // `longPoll`, waits for the next change up to the server's timeout.
    CloudResult<ChangesPage> changes(const std::string& db, const nlohmann::json& since, std::size_t limit,
                                     bool longPoll = false);

    // The current documents with their attachments; ids the server does not
    // have (or has deleted) come back with `deleted` set.
    CloudResult<std::vector<CouchDocument>> fetch(const std::string& db, const std::vector<std::string>& ids);
    CloudResult<CouchDocument> get(const std::string& db, const std::string& id);

    struct SaveOutcome {
        std::string id;
        std::string rev; // the new revision on success
        std::optional<CloudError> error; // a 409 carries the server's document
    };
    // POST _bulk_docs: saves (with the attachment inline) and deletions
    // (`deleted`; without a known revision the current one is looked up).
    CloudResult<std::vector<SaveOutcome>> save(const std::string& db, const std::vector<CouchDocument>& docs);

    CloudResult<nlohmann::json> getLocal(const std::string& db, const std::string& name);
    CloudResult<void> putLocal(const std::string& db, const std::string& name, nlohmann::json body);

    // Request deadlines: ordinary requests, and a long poll (the server is
    // asked to answer within 50 s; we give up at 60 s).
    static constexpr std::chrono::milliseconds requestTimeout{120000};
    static constexpr std::chrono::milliseconds longPollTimeout{60000};
    static constexpr std::size_t maxAttachment = std::size_t{64} * 1024 * 1024;
    static constexpr const char* attachmentName = "payload.lzfse";

    // Reads one document of a server answer; none when it is not one.
    static std::optional<CouchDocument> readDocument(const nlohmann::json& json);

private:
    CloudResult<nlohmann::json> request(const std::string& method, const std::string& path, const std::string& body,
                                        bool databaseLevel, std::chrono::milliseconds timeout = requestTimeout);

    std::string m_base;
    std::shared_ptr<HttpTransport> m_transport;
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
};

} // namespace typlark::sync::couch
