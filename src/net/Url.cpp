// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/Url.h"

#include <memory>

#include "net/CurlLibrary.h"

namespace typlark::net {

namespace {

// Splits an absolute URL with the library's URL parser. parse() loads the library, gives the text
// to a CURLU handle owned through UrlFree, and reads each part through part(). It then clears user
// and password on the same handle and reads the whole URL back as withoutCredentials.
struct UrlFree {
    void operator()(CURLU* url) const { CurlLibrary::get()->urlCleanup(url); }
};

// The library allocates the value; it is copied, then released with the library's own free. A part
// the URL lacks makes urlGet fail, so an absent part and an empty one both come back as "".
std::string part(const CurlLibrary& library, CURLU* url, CURLUPart which, unsigned flags = 0)
{
    char* value = nullptr;
    if (library.urlGet(url, which, &value, flags) != CURLUE_OK || value == nullptr) {
        return {};
    }
    std::string out(value);
    library.free(value);
    return out;
}

} // namespace

std::optional<UrlParts> UrlParts::parse(std::string_view text)
{
    const CurlLibrary* library = CurlLibrary::get();
    if (!library) {
        return std::nullopt;
    }
    // The parser needs a null-terminated string, which a string_view does not promise.
    const std::string whole(text);
    std::unique_ptr<CURLU, UrlFree> url(library->url());
    if (!url || library->urlSet(url.get(), CURLUPART_URL, whole.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    UrlParts parts;
    parts.scheme = part(*library, url.get(), CURLUPART_SCHEME);
    parts.host = part(*library, url.get(), CURLUPART_HOST);
    parts.user = part(*library, url.get(), CURLUPART_USER, CURLU_URLDECODE);
    parts.password = part(*library, url.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
    parts.query = part(*library, url.get(), CURLUPART_QUERY);
    parts.fragment = part(*library, url.get(), CURLUPART_FRAGMENT);
    // Setting a part to null removes it; this is done only after user and password have been read.
    library->urlSet(url.get(), CURLUPART_USER, nullptr, 0);
    library->urlSet(url.get(), CURLUPART_PASSWORD, nullptr, 0);
    parts.withoutCredentials = part(*library, url.get(), CURLUPART_URL);
    return parts;
}

} // namespace typlark::net
