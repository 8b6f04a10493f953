// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/couch/NetTransport.h"

#include <algorithm>

#include "net/HttpClient.h"

namespace typlark::sync::couch {

namespace {

// Overwrites every character before clearing. clear() alone would leave the old bytes in the
// string's buffer.
void wipe(std::string& secret)
{
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

} // namespace

NetTransport::NetTransport(std::string user, std::string password, std::size_t maxBody)
    : m_user(std::move(user))
    , m_password(std::move(password))
    , m_maxBody(maxBody)
{
}

// Zeroes the stored password when the transport is destroyed.
NetTransport::~NetTransport()
{
    wipe(m_password);
}

CloudResult<HttpResponse> NetTransport::perform(const HttpRequest& request, const std::atomic<bool>& cancelled)
{
    net::HttpRequest http;
    http.method = request.method;
    http.url = request.url;
    http.headers.emplace_back("Accept: application/json");
    if (!request.body.empty()) {
        http.headers.emplace_back("Content-Type: application/json");
        http.body = request.body;
    }
    http.user = m_user;
    // The password is copied into this one request. The copy is wiped right after net::perform
    // returns, whether the exchange succeeded or failed.
    http.password = m_password;
    http.timeout = request.timeout;
    http.connectTimeout = std::chrono::seconds(15);
    http.maxRedirects = 0;
    http.maxBody = m_maxBody;
    // Points at the caller's flag, which stays alive because perform blocks until the exchange
    // ends.
    http.cancelled = &cancelled;

    net::HttpResult exchange = net::perform(http);
    wipe(http.password);
    // Only transport failures land here. Any HTTP status, 4xx and 5xx included, comes back as a
    // normal response below.
    if (!exchange) {
        const net::HttpFailure& failure = exchange.error();
        switch (failure.cause) {
        case net::HttpFailure::Cause::cancelled:
            return CloudError::cancel();
        case net::HttpFailure::Cause::tooLarge:
            // No CouchDB answer sync asks for comes near the limit.
            return CloudError::notCouchDBAnswer("the server's answer is too large");
        default:
            // Every other failure cause keeps net's code and text, reported as a network error.
            return CloudError::network(failure.code, failure.text);
        }
    }
    HttpResponse response;
    response.status = exchange.value().status;
    response.body = std::move(exchange.value().body);
    response.retryAfter = exchange.value().retryAfter;
    return response;
}

} // namespace typlark::sync::couch
