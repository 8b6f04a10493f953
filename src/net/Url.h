// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace typlark::net {

// An absolute URL taken apart by the same parser the transfers use, so a
// check made on the parts holds for what is sent.
struct UrlParts {
    std::string scheme; // lower case
    std::string host;
    std::string user; // percent-decoded
    std::string password; // percent-decoded
    std::string query;
    std::string fragment;
    // The whole URL again without user and password.
    std::string withoutCredentials;

    // Nothing when the text is not an absolute URL (or the transfer library
    // could not be loaded).
    static std::optional<UrlParts> parse(std::string_view text);
};

} // namespace typlark::net
