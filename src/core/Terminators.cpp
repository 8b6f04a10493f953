// SPDX-License-Identifier: GPL-3.0-or-later
#include "Terminators.h"

#include <unicode/utf8.h>

#include "JSONRead.h"
#include "Unicode.h"

namespace typlark::core {

namespace {

// isKey marks the entries keysMarkup wraps in "[[...]]"; punctuation and custom characters are
// never marked.
struct Name {
    std::string text;
    bool isKey;
};

// The order is always Tab, Space, Return, punctuation, then custom. All custom characters form one
// item, their graphemes separated by spaces, so custom "-/" adds the single item "- /".
std::vector<Name> names(const Terminators& t)
{
    std::vector<Name> out;
    if (t.tab) {
        out.push_back({"Tab", true});
    }
    if (t.space) {
        out.push_back({"Space", true});
    }
    if (t.newline) {
        out.push_back({"Return", true});
    }
    if (t.punctuation) {
        out.push_back({"punctuation", false});
    }
    if (!t.custom.empty()) {
        std::string joined;
        for (const auto& character : unicode::graphemes(t.custom)) {
            if (!joined.empty()) {
                joined += ' ';
            }
            joined += character;
        }
        out.push_back({joined, false});
    }
    return out;
}

} // namespace

Terminators Terminators::standard()
{
    return Terminators{.tab = true, .space = false, .newline = false, .punctuation = false, .custom = {}};
}

Terminators Terminators::anyDelimiter()
{
    return Terminators{.tab = true, .space = true, .newline = true, .punctuation = true, .custom = {}};
}

CharacterSet Terminators::characters() const
{
    CharacterSet out;
    if (tab) {
        out.insert("\t");
    }
    if (space) {
        out.insert(" ");
    }
    if (newline) {
        // Both CR and LF are added, so either one ends an abbreviation when newline is on.
        out.insert("\r");
        out.insert("\n");
    }
    if (punctuation) {
        for (const char c : punctuationCharacters) {
            out.insert(std::string(1, c));
        }
    }
    // Each scalar of `custom` on its own, even a combining mark.
    const std::string text = unicode::sanitized(custom);
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (i < length) {
        const std::int32_t start = i;
        UChar32 scalar;
        // U8_NEXT only moves i past one scalar. Just the byte span from start to i is used.
        U8_NEXT(text.data(), i, length, scalar);
        (void)scalar;
        out.insert(unicode::nfc(std::string_view(text).substr(start, i - start)));
    }
    return out;
}

// Builds the full set, so a custom string that sanitizes to nothing counts as empty when no flag
// is set.
bool Terminators::isEmpty() const
{
    return characters().empty();
}

// With tab and space on, this gives "Tab or Space" while keysMarkup gives "[[Tab]] or [[Space]]".
std::string Terminators::word() const
{
    std::vector<std::string> items;
    for (auto& name : names(*this)) {
        items.push_back(std::move(name.text));
    }
    return list(items);
}

std::string Terminators::keysMarkup() const
{
    std::vector<std::string> items;
    for (auto& name : names(*this)) {
        items.push_back(name.isKey ? "[[" + name.text + "]]" : std::move(name.text));
    }
    return list(items);
}

std::string Terminators::nameOf(std::string_view character)
{
    if (character == "\t") {
        return "Tab";
    }
    if (character == " ") {
        return "Space";
    }
    if (character == "\r" || character == "\n") {
        return "Return";
    }
    return std::string(character);
}

// Three or more items take a serial comma. {"Tab", "Space", "Return"} becomes "Tab, Space, and
// Return".
std::string Terminators::list(const std::vector<std::string>& items)
{
    switch (items.size()) {
    case 0:
        return "nothing";
    case 1:
        return items[0];
    case 2:
        return items[0] + " or " + items[1];
    default: {
        std::string out;
        for (std::size_t i = 0; i + 1 < items.size(); ++i) {
            out += items[i];
            out += ", ";
        }
        return out + "and " + items.back();
    }
    }
}

nlohmann::json Terminators::toJson() const
{
    return nlohmann::json{
        {"tab", tab}, {"space", space}, {"newline", newline}, {"punctuation", punctuation}, {"custom", custom},
    };
}

Result<Terminators, DecodeError> Terminators::fromJson(const nlohmann::json& value)
{
    using namespace jsonread;
    return decoding<Terminators>([&] {
        const Json& obj = object(value);
        Terminators t;
        t.tab = required(obj, "tab", boolean);
        t.space = required(obj, "space", boolean);
        t.newline = required(obj, "newline", boolean);
        t.punctuation = required(obj, "punctuation", boolean);
        // custom is kept exactly as stored. Sanitizing and normalizing happen only when
        // characters() is built.
        t.custom = required(obj, "custom", jsonread::string);
        return t;
    });
}

} // namespace typlark::core
