// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Result.h"

namespace typlark::net {

// One HTTP(S) exchange. Only http and https are spoken, certificates are
// always checked, and proxies come from the environment (http_proxy,
// https_proxy, no_proxy), as for every other program of the session.
struct HttpRequest {
    std::string method = "GET";
    std::string url;
    // "Name: value" lines. They may carry a key: they are wiped after the
    // exchange.
    std::vector<std::string> headers;
    // Sent as given; none means no body (a POST or PUT without one sends an
    // empty body).
    std::optional<std::string> body;
    // Basic authentication when `user` is not empty; never logged.
    std::string user;
    std::string password;
    std::string userAgent; // empty: none sent

    std::chrono::milliseconds timeout{60000}; // the whole exchange; 0 = none
    std::chrono::milliseconds connectTimeout{0}; // 0 = the library's own
    // Redirects followed (http and https only); 0 treats one as the answer,
    // so a secret never travels to an address the caller did not give.
    long maxRedirects = 0;

    // Cap on the answer's body.
    std::uint64_t maxBody = std::uint64_t{16} << 20;
    enum class Overflow {
        fail, // the exchange stops: HttpFailure::Cause::tooLarge
        cut, // the rest is read and dropped
    };
    Overflow overflow = Overflow::fail;
    // A status of 400 or more is a failure (cause `other`, the library's
    // sentence naming the status) rather than an answer.
    bool failOnHttpError = false;

    // Checked while the exchange runs: once set, it ends soon with
    // HttpFailure::Cause::cancelled.
    const std::atomic<bool>* cancelled = nullptr;
    // The length the server announced, once, before the first bytes.
    std::function<void(std::uint64_t)> announcedLength;
    // Each piece of the body as it arrives. When set, the body goes here
    // and HttpResponse::body stays empty (the cap still holds).
    std::function<void(std::string_view)> received;
};

struct HttpResponse {
    long status = 0;
    std::string body;
    std::string contentType;
    // Retry-After in seconds, when the server sent that form (at most a day).
    std::optional<std::chrono::seconds> retryAfter;
};

struct HttpFailure {
    enum class Cause {
        cancelled, // stopped by HttpRequest::cancelled
        tooLarge, // the body passed HttpRequest::maxBody
        couldNotStart,
        unreachable, // the host could not be resolved or connected to
        timedOut,
        certificate, // TLS could not be set up or the peer not verified
        other,
    };
    Cause cause = Cause::other;
    int code = 0; // the transfer library's result code
    std::string text; // its description, for logs and technical sentences
};

using HttpResult = core::Result<HttpResponse, HttpFailure>;

// Runs one exchange on the calling thread (a worker: it blocks until the
// answer, the time limit or the cancellation). Safe from several threads.
HttpResult perform(const HttpRequest& request);

// What a result code kept by a caller means, and the code a cancellation
// carries.
HttpFailure::Cause causeOf(int code);
int cancelledCode();

} // namespace typlark::net
