// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <string>
#include <utility>

#include "LoopbackHttpServer.h"

namespace typlark::app::updates::testing {

// The update feed's server on 127.0.0.1: a path given no answer is not
// found, as on a real one.
struct FeedServer : LoopbackHttpServer {
    FeedServer() { respond(Response(404)); }
};

// An answer with this body, after `delay`.
inline LoopbackHttpServer::Response answer(std::string body, std::chrono::milliseconds delay = {})
{
    LoopbackHttpServer::Response response(200, std::move(body));
    response.delay = delay;
    return response;
}

} // namespace typlark::app::updates::testing
