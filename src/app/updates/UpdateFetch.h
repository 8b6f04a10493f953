// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "core/Result.h"

namespace typlark::app::updates {

// One HTTP(S) GET for the updater, run on its worker thread. Sends the
// version in the User-Agent and nothing else about this computer.
class UpdateFetch {
public:
    struct Body {
        QByteArray bytes;
        std::string contentType;
    };
    struct Error {
        std::string sentence;
        bool cancelled = false; // stopped by Options::cancelled
    };
    using Result = core::Result<Body, Error>;

    struct Options {
        std::string userAgent;
        std::uint64_t maxBytes = 512ull * 1024 * 1024;
        long timeoutSeconds = 600;
        const std::atomic<bool>* cancelled = nullptr;
        std::function<void(std::uint64_t)> expectedLength;
        std::function<void(std::uint64_t)> received;
    };

    static Result get(const std::string& url, const Options& options);
};

} // namespace typlark::app::updates
