// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "sync/couch/CloudError.h"

namespace typlark::sync::couch {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::string body; // sent as application/json when not empty
    std::chrono::milliseconds timeout{60000};
};

struct HttpResponse {
    long status = 0;
    std::string body;
    std::optional<std::chrono::seconds> retryAfter;
};

// One blocking HTTP exchange; runs on a worker thread. Transport failures
// come back as CloudError (network codes); any HTTP status is an answer.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Gives up with CloudError::cancelled soon after `cancelled` is set.
    virtual CloudResult<HttpResponse> perform(const HttpRequest& request, const std::atomic<bool>& cancelled) = 0;
};

} // namespace typlark::sync::couch
