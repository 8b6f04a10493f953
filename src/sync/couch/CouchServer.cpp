// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/couch/CouchServer.h"

#include "core/Base64.h"

namespace typlark::sync::couch {

using Json = nlohmann::json;

namespace {

// Percent-encodes every byte except ASCII letters, digits and "-_.~", so ids and names holding
// slashes or spaces stay one path segment or query value; for example "a/b c" becomes "a%2Fb%20c".
// Bytes are read unsigned, so c >> 4 and c & 15 both stay within 0..15 and index the table.
std::string escape(const std::string& text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
            || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            // High nibble first, then low nibble: '/' (0x2F) gives "%2F".
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// Gives the named member only when the value is an object holding a string there; a missing
// member, another type or a non-object (such as a discarded parse) all give an empty string, so
// callers test for emptiness instead of catching exceptions.
std::string stringField(const Json& object, const char* name)
{
    if (!object.is_object()) {
        return {};
    }
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Turns a non-2xx answer into a CloudError carrying the status and the server's "reason", falling
// back to its "error" field.
CloudError httpError(const HttpResponse& response, bool databaseLevel)
{
    // Parsing without exceptions yields a discarded value for a body that is not JSON, which
    // stringField reads as empty, so the reason may end up empty.
    const Json body = Json::parse(response.body, nullptr, false);
    std::string reason = stringField(body, "reason");
    if (reason.empty()) {
        reason = stringField(body, "error");
    }
    // A document request on a database that is not there.
    const bool noDatabase = reason.find("Database does not exist") != std::string::npos || reason == "no_db_file";
    // The error is marked database-level either because the request was one, or because the reason
    // says the database is missing, so a document request on a vanished database is reported like
    // a request on the database itself.
    CloudError error = CloudError::http(response.status, reason, databaseLevel || noDatabase);
    // Carries any Retry-After the transport read, so the caller can wait that long before trying
    // again.
    error.retryAfter = response.retryAfter;
    return error;
}

// "/<db>", built without the temporary-string operator+ that GCC 12 warns
// about falsely.
std::string at(const std::string& db)
{
    // For example db "my lib" gives "/my%20lib".
    std::string path(1, '/');
    path += escape(db);
    return path;
}

} // namespace

// Keeps the member default for the cancel flag: a fresh one that only this server's cancel and
// resume set.
CouchServer::CouchServer(std::string base, std::shared_ptr<HttpTransport> transport)
    : m_base(std::move(base))
    , m_transport(std::move(transport))
{
}

// Shares the given flag, so setting it from elsewhere cancels this server's calls too, and this
// server's cancel reaches every other holder.
CouchServer::CouchServer(std::string base, std::shared_ptr<HttpTransport> transport,
                         std::shared_ptr<std::atomic<bool>> cancelled)
    : m_base(std::move(base))
    , m_transport(std::move(transport))
    , m_cancelled(std::move(cancelled))
{
}

// Every API call goes through here: it sends method, base + path and body through the transport
// with the cancel flag, then sorts the answer. Transport failures, cancellation included, are
// passed on unchanged.
CloudResult<Json> CouchServer::request(const std::string& method, const std::string& path, const std::string& body,
                                       bool databaseLevel, std::chrono::milliseconds timeout)
{
    HttpRequest http;
    http.method = method;
    http.url = m_base + path;
    http.body = body;
    http.timeout = timeout;
    auto answer = m_transport->perform(http, *m_cancelled);
    if (!answer.ok()) {
        return answer.error();
    }
    const HttpResponse& response = answer.value();
    // Any status outside 200..299, redirects included, becomes an HTTP error.
    if (response.status < 200 || response.status > 299) {
        return httpError(response, databaseLevel);
    }
    // A HEAD answer carries no body and some successes have an empty one; both read as an empty
    // object, so callers can still look up members.
    if (method == "HEAD" || response.body.empty()) {
        return Json::object();
    }
    // A 2xx body that does not parse as JSON means the answer did not come from CouchDB.
    Json json = Json::parse(response.body, nullptr, false);
    if (json.is_discarded()) {
        return CloudError::notCouchDBAnswer("the server's answer is not JSON");
    }
    return json;
}

// A name that is missing or not a string leaves the user empty; roles that are not strings are
// skipped rather than failing the session.
CloudResult<CouchServer::Session> CouchServer::session()
{
    auto json = request("GET", "/_session", {}, false);
    if (!json.ok()) {
        // Every CouchDB has this address.
        if (json.error().status() == 404) {
            return CloudError::notCouchDBAnswer("no /_session");
        }
        return json.error();
    }
    Session session;
    // The answer must be an object holding an object userCtx, or it is not taken as CouchDB's.
    const auto context = json->is_object() ? json->find("userCtx") : json->end();
    if (context == json->end() || !context->is_object()) {
        return CloudError::notCouchDBAnswer("no userCtx in /_session");
    }
    session.user = stringField(*context, "name");
    if (const auto roles = context->find("roles"); roles != context->end() && roles->is_array()) {
        for (const auto& role : *roles) {
            if (role.is_string()) {
                session.roles.push_back(role.get<std::string>());
            }
        }
    }
    return session;
}

// True on any 2xx and false only on 404; every other failure, such as a 401 or a network error, is
// passed on rather than read as absent.
CloudResult<bool> CouchServer::databaseExists(const std::string& db)
{
    auto json = request("GET", at(db), {}, true);
    if (json.ok()) {
        return true;
    }
    if (json.error().status() == 404) {
        return false;
    }
    return json.error();
}

// Two clients creating the same database at once both succeed: the one that loses the race gets
// false, not an error.
CloudResult<bool> CouchServer::createDatabase(const std::string& db)
{
    auto json = request("PUT", at(db), {}, true);
    if (!json.ok()) {
        if (json.error().status() == 412) {
            return false;
        }
        return json.error();
    }
    return true;
}

// A database-level request, so any failure is flagged as such; the parsed answer is not used.
CloudResult<void> CouchServer::deleteDatabase(const std::string& db)
{
    auto json = request("DELETE", at(db), {}, true);
    if (!json.ok()) {
        return json.error();
    }
    return {};
}

// Non-string entries in the list are skipped rather than failing the whole answer.
CloudResult<std::vector<std::string>> CouchServer::allDatabases()
{
    auto json = request("GET", "/_all_dbs", {}, false);
    if (!json.ok()) {
        return json.error();
    }
    if (!json->is_array()) {
        return CloudError::notCouchDBAnswer("/_all_dbs is not a list");
    }
    std::vector<std::string> names;
    for (const auto& name : *json) {
        if (name.is_string()) {
            names.push_back(name.get<std::string>());
        }
    }
    return names;
}

// Since as a string is escaped, as an integer is written as its digits, and anything else (null
// included) is left out, so the feed starts from the beginning; for example since "12-abc" and
// limit 100 give "/db/_changes?limit=100&since=12-abc".
CloudResult<CouchServer::ChangesPage> CouchServer::changes(const std::string& db, const Json& since, std::size_t limit,
                                                           bool longPoll)
{
    std::string path = at(db) + "/_changes?limit=" + std::to_string(limit);
    if (since.is_string()) {
        path += "&since=" + escape(since.get<std::string>());
    } else if (since.is_number_integer() || since.is_number_unsigned()) {
        path += "&since=" + since.dump();
    }
    if (longPoll) {
        // No heartbeat: it would override the timeout.
        path += "&feed=longpoll&timeout=50000";
    }
    auto json = request("GET", path, {}, true, longPoll ? longPollTimeout : requestTimeout);
    if (!json.ok()) {
        return json.error();
    }
    // Reading a wrong shape as "no changes" would skip what changed.
    const auto results = json->is_object() ? json->find("results") : json->end();
    if (results == json->end() || !results->is_array()) {
        return CloudError::notCouchDBAnswer("_changes without results");
    }
    ChangesPage page;
    // lastSeq falls back to since when the answer has no last_seq or holds something other than a
    // string or integer, so the caller's token stays put instead of turning null and restarting
    // the feed.
    page.lastSeq = json->contains("last_seq") ? (*json)["last_seq"] : since;
    if (!page.lastSeq.is_string() && !page.lastSeq.is_number_integer() && !page.lastSeq.is_number_unsigned()) {
        page.lastSeq = since;
    }
    // Rows without an id are skipped; the revision is the first entry of the row's changes list
    // (empty when there is none), and deleted is set only by a boolean true.
    for (const auto& row : *results) {
        Change change;
        change.id = stringField(row, "id");
        if (change.id.empty()) {
            continue;
        }
        if (const auto revs = row.find("changes"); revs != row.end() && revs->is_array() && !revs->empty()) {
            change.rev = stringField(revs->front(), "rev");
        }
        const auto deleted = row.find("deleted");
        change.deleted = deleted != row.end() && deleted->is_boolean() && deleted->get<bool>();
        page.changes.push_back(std::move(change));
    }
    return page;
}

// Accepts only an object with a non-empty _id; a missing _rev leaves rev empty.
std::optional<CouchDocument> CouchServer::readDocument(const Json& json)
{
    if (!json.is_object()) {
        return std::nullopt;
    }
    CouchDocument doc;
    doc.id = stringField(json, "_id");
    doc.rev = stringField(json, "_rev");
    if (doc.id.empty()) {
        return std::nullopt;
    }
    const auto deleted = json.find("_deleted");
    doc.deleted = deleted != json.end() && deleted->is_boolean() && deleted->get<bool>();
    // Only members not starting with an underscore go into the body, so system fields such as _id,
    // _rev and _attachments never reach it.
    for (const auto& [key, value] : json.items()) {
        if (!key.empty() && key[0] != '_') {
            doc.body[key] = value;
        }
    }
    const auto attachments = json.find("_attachments");
    if (attachments != json.end() && attachments->is_object()) {
        // Only the attachment named attachmentName is read; any other is ignored.
        const auto entry = attachments->find(attachmentName);
        if (entry != attachments->end() && entry->is_object()) {
            // A stub entry without data returns at once with attachmentMissing set and no
            // attachment bytes.
            if (!entry->contains("data")) {
                doc.attachmentMissing = true;
                return doc;
            }
            // The size test estimates three decoded bytes per four characters: 89,478,488
            // characters give 67,108,866 bytes, just over the 67,108,864 of 64 MiB, so such a
            // document is refused.
            const std::string data = stringField(*entry, "data");
            // Refuse before decoding what would be too large.
            if (data.size() / 4 * 3 > maxAttachment) {
                return std::nullopt;
            }
            // Data that is not valid base64 makes the whole document unreadable, not just its
            // attachment.
            const auto bytes = core::base64Decode(data);
            if (!bytes) {
                return std::nullopt;
            }
            doc.attachment = std::string(bytes->begin(), bytes->end());
        }
    }
    return doc;
}

// Asks _all_docs for exactly these ids, with bodies and attachments inline.
CloudResult<std::vector<CouchDocument>> CouchServer::fetch(const std::string& db, const std::vector<std::string>& ids)
{
    Json keys = Json::object();
    keys["keys"] = ids;
    auto json = request("POST", at(db) + "/_all_docs?include_docs=true&attachments=true", keys.dump(), true);
    if (!json.ok()) {
        return json.error();
    }
    std::vector<CouchDocument> docs;
    const auto rows = json->is_object() ? json->find("rows") : json->end();
    if (rows == json->end() || !rows->is_array()) {
        return CloudError::notCouchDBAnswer("_all_docs without rows");
    }
    // A row whose doc reads is kept as read, a deleted one included.
    for (const auto& row : *rows) {
        const std::string key = stringField(row, "key");
        const auto doc = row.is_object() ? row.find("doc") : row.end();
        if (doc != row.end() && doc->is_object()) {
            if (auto read = readDocument(*doc)) {
                docs.push_back(std::move(*read));
                continue;
            }
        }
        // A row with neither a readable doc nor a key is dropped.
        if (!key.empty()) {
            // The changes listed it a moment ago, and a deletion leaves a row
            // with its revision: a key the database never held means it was
            // deleted and made again meanwhile, not that the group was.
            if (stringField(row, "error") == "not_found" && row.find("value") == row.end()) {
                // One such key fails the whole fetch, marked database-level, rather than returning
                // a partial list.
                return CloudError::http(404, "the database no longer holds " + key + ", which its changes listed",
                                        true);
            }
            // Deleted, or not readable: the group is not there.
            CouchDocument gone;
            // The deletion keeps the revision from the row's value when there is one; otherwise
            // its rev stays empty.
            gone.id = key;
            gone.deleted = true;
            const auto value = row.find("value");
            if (value != row.end()) {
                gone.rev = stringField(*value, "rev");
            }
            docs.push_back(std::move(gone));
        }
    }
    return docs;
}

// Not a database-level request, so a missing document's 404 stays a document error unless the
// reason names the database.
CloudResult<CouchDocument> CouchServer::get(const std::string& db, const std::string& id)
{
    auto json = request("GET", at(db) + "/" + escape(id) + "?attachments=true", {}, false);
    if (!json.ok()) {
        return json.error();
    }
    auto doc = readDocument(*json);
    if (!doc) {
        return CloudError::notCouchDBAnswer("the server's document is not readable");
    }
    return std::move(*doc);
}

// Builds one _bulk_docs body from docs, first resolving each deletion that lacks a revision with
// its own GET.
CloudResult<std::vector<CouchServer::SaveOutcome>> CouchServer::save(const std::string& db,
                                                                     const std::vector<CouchDocument>& docs)
{
    std::vector<SaveOutcome> outcomes;
    Json list = Json::array();
    std::vector<std::string> sentIds;
    for (const auto& doc : docs) {
        // A deletion sends none of the body's members, only _id, _rev and _deleted.
        Json item = doc.deleted ? Json::object() : doc.body;
        item["_id"] = doc.id;
        std::string rev = doc.rev;
        if (doc.deleted && rev.empty()) {
            auto current = get(db, doc.id);
            if (!current.ok()) {
                // A document the server does not hold becomes a failed outcome here and is not
                // sent; any other lookup failure aborts the whole save before anything is posted.
                if (current.error().code() == CloudError::unknownItem) {
                    outcomes.push_back({doc.id, {}, current.error()});
                    continue;
                }
                return current.error();
            }
            // Already deleted on the server: reported as a success with the current revision,
            // without sending anything.
            if (current->deleted) {
                outcomes.push_back({doc.id, current->rev, std::nullopt});
                continue;
            }
            rev = current->rev;
        }
        // A document without a revision goes out without _rev, which CouchDB takes as creating it.
        if (!rev.empty()) {
            item["_rev"] = rev;
        }
        if (doc.deleted) {
            item["_deleted"] = true;
        } else if (doc.attachment) {
            // The attachment is sent inline as base64 under attachmentName, overwriting an entry
            // of that name the body might hold.
            const core::Bytes bytes(doc.attachment->begin(), doc.attachment->end());
            item["_attachments"][attachmentName] = Json{{"content_type", "application/octet-stream"},
                                                        {"data", core::base64Encode(bytes)}};
        }
        list.push_back(std::move(item));
        // sentIds stays parallel to list, so answer row i belongs to the document sent at position
        // i.
        sentIds.push_back(doc.id);
    }
    // When every document was settled by its lookup, nothing is posted. Outcomes from lookups come
    // first, ahead of the bulk answers, so they are not in the order of docs and callers match
    // them by id.
    if (list.empty()) {
        return outcomes;
    }
    Json body = Json::object();
    body["docs"] = std::move(list);
    auto json = request("POST", at(db) + "/_bulk_docs", body.dump(), true);
    if (!json.ok()) {
        return json.error();
    }
    if (!json->is_array()) {
        return CloudError::notCouchDBAnswer("the server's answer to a save is not a list");
    }
    // Answers are paired with sent documents by position, up to the shorter of the two lists; a
    // row whose id differs from the one sent is still credited to the sent id.
    for (std::size_t i = 0; i < json->size() && i < sentIds.size(); ++i) {
        const Json& row = (*json)[i];
        SaveOutcome outcome;
        outcome.id = stringField(row, "id");
        if (outcome.id != sentIds[i]) {
            outcome.id = sentIds[i];
        }
        const std::string error = stringField(row, "error");
        // Success needs both no error and a revision; a row with neither counts as failed.
        if (error.empty() && !stringField(row, "rev").empty()) {
            outcome.rev = stringField(row, "rev");
        } else {
            // Maps CouchDB's error names onto HTTP statuses and any other name to 500; for example
            // "forbidden" gives 403.
            const long status = error == "conflict" ? 409
                : error == "forbidden"              ? 403
                : error == "unauthorized"           ? 401
                : error == "not_found"              ? 404
                                                    : 500;
            CloudError failure = CloudError::http(status, stringField(row, "reason"));
            if (status == 409) {
                // The server's current version is what the engine merges.
                auto current = get(db, outcome.id);
                // If this extra GET fails, the conflict is still reported, only without
                // serverRecord.
                if (current.ok()) {
                    failure.serverRecord = std::make_shared<const CouchDocument>(std::move(current.value()));
                }
            }
            outcome.error = std::move(failure);
        }
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

// Local documents live under _local/ and do not appear in the changes feed; the name is escaped as
// a single path segment.
CloudResult<Json> CouchServer::getLocal(const std::string& db, const std::string& name)
{
    return request("GET", at(db) + "/_local/" + escape(name), {}, false);
}

// The server's answer to the write is not used beyond success or failure.
CloudResult<void> CouchServer::putLocal(const std::string& db, const std::string& name, Json body)
{
    auto json = request("PUT", at(db) + "/_local/" + escape(name), body.dump(), false);
    if (!json.ok()) {
        return json.error();
    }
    return {};
}

} // namespace typlark::sync::couch
