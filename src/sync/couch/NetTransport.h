// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>

#include "sync/couch/HttpTransport.h"

namespace typlark::sync::couch {

// HTTP through the shared transport (net::perform) with the server's user
// name and password (basic authentication, never logged). Certificates are
// always checked, only http and https are spoken, redirects are not followed
// (they could carry the password elsewhere), and an answer larger than
// `maxBody` is cut off as a failure.
class NetTransport final : public HttpTransport {
public:
    NetTransport(std::string user, std::string password, std::size_t maxBody = defaultMaxBody);
    ~NetTransport() override;
    NetTransport(const NetTransport&) = delete;
    NetTransport& operator=(const NetTransport&) = delete;

    CloudResult<HttpResponse> perform(const HttpRequest& request, const std::atomic<bool>& cancelled) override;

    static constexpr std::size_t defaultMaxBody = std::size_t{96} * 1024 * 1024;

private:
    std::string m_user;
    std::string m_password;
    std::size_t m_maxBody;
};

} // namespace typlark::sync::couch
