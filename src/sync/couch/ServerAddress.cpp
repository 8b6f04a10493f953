// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/couch/ServerAddress.h"

#include <optional>

#include "net/Url.h"

namespace typlark::sync::couch {

namespace {

// A purely textual check: "localhost", "::1" with or without brackets, or any host beginning
// "127.", such as 127.0.0.1.
bool isLoopback(const std::string& host)
{
    return host == "localhost" || host == "[::1]" || host == "::1" || host.rfind("127.", 0) == 0;
}

} // namespace

core::Result<ServerAddress, std::string> ServerAddress::parse(std::string_view text)
{
    const std::string invalid = "Enter the server's address, like https://couch.example.org:6984.";
    std::string trimmed(text);
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '/')) {
        trimmed.pop_back();
    }
    while (!trimmed.empty() && trimmed.front() == ' ') {
        trimmed.erase(trimmed.begin());
    }
    // Requiring "://" rejects a bare host such as "couch.example.org" before it reaches the
    // parser.
    if (trimmed.empty() || trimmed.find("://") == std::string::npos) {
        return invalid;
    }
    const std::optional<net::UrlParts> url = net::UrlParts::parse(trimmed);
    if (!url) {
        return invalid;
    }
    ServerAddress address;
    address.host = url->host;
    if ((url->scheme != "http" && url->scheme != "https") || address.host.empty()) {
        return invalid;
    }
    if (!url->query.empty() || !url->fragment.empty()) {
        return invalid;
    }
    if (url->scheme == "http" && !isLoopback(address.host)) {
        return std::string("Use an https:// address: the server is not on this computer, and the password must not "
                           "travel in the clear.");
    }
    // Credentials move into separate fields, and base comes from the URL without them.
    address.user = url->user;
    address.password = url->password;
    address.base = url->withoutCredentials;
    while (!address.base.empty() && address.base.back() == '/') {
        address.base.pop_back();
    }
    return address;
}

// Example: "My Snippets!" gives "typlark-my-snippets-". Letters are lowered, the space and the "!"
// each become one dash, and a trailing dash is kept. An empty name gives "typlark-". Each
// non-ASCII byte counts as a non-alphanumeric character, so a multi-byte character becomes a
// single dash.
std::string databaseName(std::string_view libraryName)
{
    std::string out = "typlark-";
    bool dash = false;
    for (char c : libraryName) {
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) {
            out.push_back(lower);
            dash = false;
        } else if (!dash) {
            out.push_back('-');
            dash = true;
        }
    }
    return out;
}

// At most one leading "typlark-" is stripped. So "typlark-library" gives "couchdb", "typlark-work"
// gives "couchdb-work", and a bare "library" also gives "couchdb".
std::string stateFolderName(std::string_view database)
{
    static constexpr std::string_view prefix = "typlark-";
    std::string_view rest = database;
    if (rest.rfind(prefix, 0) == 0) {
        rest.remove_prefix(prefix.size());
    }
    if (rest == "library") {
        return "couchdb";
    }
    return "couchdb-" + std::string(rest);
}

} // namespace typlark::sync::couch
