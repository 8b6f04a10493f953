// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "sync/couch/HttpTransport.h"

namespace typlark::sync::test {

// Answers requests from a function and keeps what was asked.
class FakeHttpTransport final : public couch::HttpTransport {
public:
    using Handler = std::function<couch::CloudResult<couch::HttpResponse>(const couch::HttpRequest&)>;

    explicit FakeHttpTransport(Handler handler)
        : m_handler(std::move(handler))
    {
    }

    // Each request is recorded before the cancel flag is checked, so tests can count attempts made
    // after cancelling too; a cancelled request gets a cancel error and never reaches the handler.
    couch::CloudResult<couch::HttpResponse> perform(const couch::HttpRequest& request,
                                                    const std::atomic<bool>& cancelled) override
    {
        {
            // The lock makes concurrent perform calls append to requests one at a time; the
            // handler itself runs outside it.
            std::lock_guard lock(m_mutex);
            requests.push_back(request);
        }
        if (cancelled.load()) {
            return couch::CloudError::cancel();
        }
        return m_handler(request);
    }

    std::vector<couch::HttpRequest> requests;

private:
    std::mutex m_mutex;
    Handler m_handler;
};

// The body defaults to an empty JSON object, for tests that only care about the status.
inline couch::HttpResponse answer(long status, std::string body = "{}")
{
    couch::HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

} // namespace typlark::sync::test
