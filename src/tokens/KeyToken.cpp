// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeyToken.h"

#include "tokens/TextScan.h"

namespace typlark::tokens {

const std::map<std::string, std::string, std::less<>>& KeyToken::aliases()
{
    // Keys are in the lower-case, space-free form that name() builds, so "Page Up" reaches this
    // table as "pageup". The table is a function-local static, built on the first call.
    static const std::map<std::string, std::string, std::less<>> table = {
        {"cr", "return"},
        {"esc", "escape"},
        {"spacebar", "space"},
        {"backspace", "delete"},
        {"del", "delete"},
        {"fwddelete", "forwardDelete"},
        {"forwarddelete", "forwardDelete"},
        {"uparrow", "up"},
        {"downarrow", "down"},
        {"leftarrow", "left"},
        {"rightarrow", "right"},
        {"pgup", "pageUp"},
        {"pgdn", "pageDown"},
        {"pageup", "pageUp"},
        {"pagedown", "pageDown"},
    };
    return table;
}

std::optional<std::string> KeyToken::name(std::string_view spoken)
{
    std::string key = detail::lowercased(detail::trimHorizontal(spoken));
    // Removing inner spaces as well makes "page down", "Page Down" and "PageDown" one key.
    std::erase(key, ' ');
    if (key.empty()) {
        return std::nullopt;
    }
    const auto& table = aliases();
    // Aliases are tried before canonical names.
    if (const auto alias = table.find(key); alias != table.end()) {
        return alias->second;
    }
    // Canonical names are compared in lower case, so "forwarddelete" or "PAGEUP" find
    // "forwardDelete" and "pageUp".
    for (const std::string_view canonical : names) {
        if (detail::lowercased(canonical) == key) {
            return std::string(canonical);
        }
    }
    // An "f" followed by a whole signed decimal counts as a function key, e.g. "F12" -> "f12", and
    // the lower-cased key is returned as it is. A lone "f" fails because parseSignedDecimal
    // rejects empty text.
    if (key.front() == 'f' && detail::parseSignedDecimal(std::string_view(key).substr(1))) {
        return key;
    }
    return std::nullopt;
}

std::string KeyToken::preview(std::string_view name)
{
    // Only these four names produce preview text; arrows, escape and the others return an empty
    // string.
    if (name == "tab") {
        return "\t";
    }
    if (name == "return" || name == "enter") {
        return "\n";
    }
    if (name == "space") {
        return " ";
    }
    return {};
}

} // namespace typlark::tokens
