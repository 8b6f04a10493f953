// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppLink.h"

#include <vector>

#include "core/HexDigit.h"

namespace typlark::app {

namespace {

// Decodes %XX escapes whose two following characters are hex digits, so "a%2Fb" gives "a/b"; an
// escape such as "%zz" is kept as written. A '+' becomes a space only when plusIsSpace is set,
// which no caller here does.
std::string percentDecoded(std::string_view s, bool plusIsSpace)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = core::hexDigitValue(s[i + 1]);
            const int lo = core::hexDigitValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += (plusIsSpace && s[i] == '+') ? ' ' : s[i];
    }
    return out;
}

// Splits on '/' before decoding, so an escaped slash stays inside its component. Empty components
// are dropped, so "/a//b/" gives ["a", "b"].
std::vector<std::string> pathComponents(std::string_view path)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < path.size()) {
        auto slash = path.find('/', start);
        if (slash == std::string_view::npos) {
            slash = path.size();
        }
        if (slash > start) {
            out.push_back(percentDecoded(path.substr(start, slash - start), false));
        }
        start = slash + 1;
    }
    return out;
}

// The value of the first query item with this name; none when absent or
// without a value.
std::optional<std::string> queryValue(std::string_view query, std::string_view name)
{
    std::size_t start = 0;
    while (start <= query.size()) {
        auto amp = query.find('&', start);
        if (amp == std::string_view::npos) {
            amp = query.size();
        }
        const std::string_view item = query.substr(start, amp - start);
        const auto eq = item.find('=');
        if (percentDecoded(item.substr(0, eq), false) == name) {
            // An item that names the key without '=' ends the search with none, even if a later
            // item carries a value.
            if (eq == std::string_view::npos) {
                return std::nullopt;
            }
            return percentDecoded(item.substr(eq + 1), false);
        }
        start = amp + 1;
    }
    return std::nullopt;
}

} // namespace

AppLink AppLink::parse(std::string_view link)
{
    AppLink out;
    const auto colon = link.find(':');
    if (colon == std::string_view::npos) {
        return out;
    }
    const std::string_view scheme = link.substr(0, colon);
    // The scheme is compared exactly, so "Typlark:" is ignored.
    if (scheme != "typlark" && scheme != "typlark-dev") {
        return out;
    }
    std::string_view rest = link.substr(colon + 1);
    // The fragment is cut off before the query is looked for, so a '?' inside the fragment is not
    // taken as a query.
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        rest = rest.substr(0, hash);
    }
    std::string_view query;
    bool hasQuery = false;
    if (const auto q = rest.find('?'); q != std::string_view::npos) {
        query = rest.substr(q + 1);
        hasQuery = true;
        rest = rest.substr(0, q);
    }
    std::string_view host;
    std::string_view path = rest;
    // Only the "//" form has a host; "typlark:settings" has none and so opens settings.
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        host = rest.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    const std::string hostText = percentDecoded(host, false);
    const auto components = pathComponents(path);

    if (hostText.empty()) {
        out.kind = Kind::OpenSettings;
        return out;
    }
    out.record = "link " + std::string(link);
    if (hostText == "settings") {
        out.kind = Kind::Settings;
        if (!components.empty()) {
            out.page = components[0];
        } else if (hasQuery) {
            out.page = queryValue(query, "pane");
        }
        if (components.size() > 1) {
            out.section = components[1];
        }
        return out;
    }
    out.kind = Kind::Request;
    if (hostText == "welcome") {
        out.request = components.empty() ? "welcome" : "welcome:" + components[0];
        return out;
    }
    out.request = hostText;
    return out;
}

} // namespace typlark::app
