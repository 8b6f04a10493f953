// SPDX-License-Identifier: GPL-3.0-or-later
#include "DecodeError.h"

#include "Unicode.h"

namespace typlark::core {

namespace {

// Values from a hand-edited file can be long; a sentence shows only the start.
std::string quotedText(std::string_view value)
{
    // The limit counts grapheme clusters rather than bytes, so a cut never splits an accented
    // letter or an emoji sequence. A value of 41 clusters shows its first 40 and then an ellipsis.
    constexpr std::size_t kLimit = 40;
    const auto clusters = unicode::graphemes(value);
    std::string out = "\"";
    for (std::size_t i = 0; i < clusters.size() && i < kLimit; ++i) {
        out += clusters[i];
    }
    if (clusters.size() > kLimit) {
        out += "…";
    }
    out += '"';
    return out;
}

} // namespace

DecodeError DecodeError::malformed(std::string reason)
{
    return {Kind::malformedJson, {}, std::move(reason)};
}

DecodeError DecodeError::missing(std::string_view key)
{
    return {Kind::missingKey, std::string(key), {}};
}

DecodeError DecodeError::wrongType(std::string_view expected, std::string_view found)
{
    // The two nouns are joined by a tab, and message() splits them there again.
    return {Kind::wrongType, {}, std::string(expected) + '\t' + std::string(found)};
}

DecodeError DecodeError::unknownValue(std::string_view value)
{
    return {Kind::unknownValue, {}, std::string(value)};
}

DecodeError DecodeError::badDate(std::string_view value)
{
    return {Kind::badDate, {}, std::string(value)};
}

DecodeError DecodeError::badBase64()
{
    return {Kind::badBase64, {}, {}};
}

DecodeError DecodeError::badUuid(std::string_view value)
{
    return {Kind::badUuid, {}, std::string(value)};
}

DecodeError DecodeError::inKey(std::string_view key) const
{
    DecodeError out = *this;
    // Path joining: an empty path becomes just the key. A path starting with an index is attached
    // directly, so "[2].timing" under "snippets" gives "snippets[2].timing". Any other path is
    // joined with a dot.
    if (path.empty()) {
        out.path = key;
    } else if (path.front() == '[') {
        out.path = std::string(key) + path;
    } else {
        out.path = std::string(key) + '.' + path;
    }
    return out;
}

DecodeError DecodeError::atIndex(std::size_t index) const
{
    DecodeError out = *this;
    const std::string item = '[' + std::to_string(index) + ']';
    // Uses the same rule as inKey, so index 2 of an error at "timing" gives "[2].timing" and index
    // 0 of "[3]" gives "[0][3]".
    out.path = (path.empty() || path.front() == '[') ? item + path : item + '.' + path;
    return out;
}

std::string DecodeError::message() const
{
    // An error found at the top of the value has no path and is called "The value".
    const std::string where = path.empty() ? std::string("The value") : '"' + path + '"';
    switch (kind) {
    case Kind::malformedJson:
        return "The text is not valid JSON: " + detail + ".";
    case Kind::missingKey:
        return "The key " + where + " is missing.";
    case Kind::wrongType: {
        const auto tab = detail.find('\t');
        const std::string expected = detail.substr(0, tab);
        // If there is no tab, "found" stays empty.
        const std::string found = tab == std::string::npos ? std::string() : detail.substr(tab + 1);
        return where + " should be " + expected + " but is " + found + ".";
    }
    case Kind::unknownValue:
        return where + " holds " + quotedText(detail) + ", which is not one of its values.";
    case Kind::badDate:
        return where + " holds " + quotedText(detail) + ", which is not an ISO 8601 date.";
    case Kind::badBase64:
        return where + " is not valid Base64.";
    case Kind::badUuid:
        return where + " holds " + quotedText(detail) + ", which is not a UUID.";
    }
    // This is reached only for a value outside the enumerators.
    return "The value could not be read.";
}

} // namespace typlark::core
