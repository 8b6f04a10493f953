// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/couch/ServerAddress.h"

#include <memory>

#include <curl/curl.h>

namespace typlark::sync::couch {

namespace {

struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::string part(CURLU* url, CURLUPart which, unsigned flags = 0)
{
    char* value = nullptr;
    if (curl_url_get(url, which, &value, flags) != CURLUE_OK || !value) {
        return {};
    }
    std::string out(value);
    curl_free(value);
    return out;
}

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
    if (trimmed.empty() || trimmed.find("://") == std::string::npos) {
        return invalid;
    }
    std::unique_ptr<CURLU, UrlFree> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, trimmed.c_str(), 0) != CURLUE_OK) {
        return invalid;
    }
    ServerAddress address;
    const std::string scheme = part(url.get(), CURLUPART_SCHEME);
    address.host = part(url.get(), CURLUPART_HOST);
    if ((scheme != "http" && scheme != "https") || address.host.empty()) {
        return invalid;
    }
    if (!part(url.get(), CURLUPART_QUERY).empty() || !part(url.get(), CURLUPART_FRAGMENT).empty()) {
        return invalid;
    }
    if (scheme == "http" && !isLoopback(address.host)) {
        return std::string("Use an https:// address: the server is not on this computer, and the password must not "
                           "travel in the clear.");
    }
    address.user = part(url.get(), CURLUPART_USER, CURLU_URLDECODE);
    address.password = part(url.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
    curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
    address.base = part(url.get(), CURLUPART_URL);
    while (!address.base.empty() && address.base.back() == '/') {
        address.base.pop_back();
    }
    return address;
}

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
