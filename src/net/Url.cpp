// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/Url.h"

#include <memory>

#include <curl/curl.h>

namespace typlark::net {

namespace {

struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::string part(CURLU* url, CURLUPart which, unsigned flags = 0)
{
    char* value = nullptr;
    if (curl_url_get(url, which, &value, flags) != CURLUE_OK || value == nullptr) {
        return {};
    }
    std::string out(value);
    curl_free(value);
    return out;
}

} // namespace

std::optional<UrlParts> UrlParts::parse(std::string_view text)
{
    const std::string whole(text);
    std::unique_ptr<CURLU, UrlFree> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, whole.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    UrlParts parts;
    parts.scheme = part(url.get(), CURLUPART_SCHEME);
    parts.host = part(url.get(), CURLUPART_HOST);
    parts.user = part(url.get(), CURLUPART_USER, CURLU_URLDECODE);
    parts.password = part(url.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
    parts.query = part(url.get(), CURLUPART_QUERY);
    parts.fragment = part(url.get(), CURLUPART_FRAGMENT);
    curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
    parts.withoutCredentials = part(url.get(), CURLUPART_URL);
    return parts;
}

} // namespace typlark::net
