// SPDX-License-Identifier: GPL-3.0-or-later
#include "JSONCoding.h"

#include <cmath>
#include <limits>

#include "JSONDepth.h"

namespace typlark::core::JSONCoding {

namespace {

bool hasFloats(const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::number_float:
        return true;
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object:
        for (const auto& item : value) {
            if (hasFloats(item)) {
                return true;
            }
        }
        return false;
    default:
        return false;
    }
}

// nlohmann writes 3.0 as "3.0"; library files write integral numbers bare.
void normaliseNumbers(nlohmann::json& value)
{
    if (value.is_number_float()) {
        const double d = value.get<double>();
        constexpr double kLimit = 9223372036854775808.0; // 2^63
        if (std::isfinite(d) && std::trunc(d) == d && d > -kLimit && d < kLimit) {
            value = static_cast<std::int64_t>(d);
        }
        return;
    }
    if (value.is_structured()) {
        for (auto& item : value) {
            normaliseNumbers(item);
        }
    }
}

std::pair<std::size_t, std::size_t> lineAndColumn(std::string_view text, std::size_t byte)
{
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < text.size() && i + 1 < byte; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return {line, column};
}

// nlohmann's reason reads "[json.exception.parse_error.101] parse error at
// line 1, column 3: syntax error while parsing value - invalid literal; last
// read: 'tx'"; keep what is after "syntax error while parsing ... - ".
std::string reasonOf(const std::string& what)
{
    std::string reason = what;
    if (const auto colon = reason.find(": "); colon != std::string::npos) {
        reason = reason.substr(colon + 2);
    }
    if (const auto dash = reason.find(" - "); dash != std::string::npos) {
        reason = reason.substr(dash + 3);
    }
    if (const auto last = reason.find("; last read"); last != std::string::npos) {
        reason = reason.substr(0, last);
    }
    return reason;
}

// A corrupt file nested without end must be refused, not crash the reader.
constexpr std::size_t kMaxDepth = 1000;

} // namespace

std::string encode(const nlohmann::json& value)
{
    std::string out;
    if (hasFloats(value)) {
        nlohmann::json copy = value;
        normaliseNumbers(copy);
        out = copy.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    } else {
        out = value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    out += '\n';
    return out;
}

Result<nlohmann::json, DecodeError> parse(std::string_view text)
{
    if (!jsonDepthWithin(text, kMaxDepth)) {
        return DecodeError::malformed("it is nested more than " + std::to_string(kMaxDepth) + " levels deep");
    }
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& e) {
        const auto [line, column] = lineAndColumn(text, e.byte);
        return DecodeError::malformed(reasonOf(e.what()) + " (line " + std::to_string(line) + ", column "
                                      + std::to_string(column) + ")");
    } catch (const nlohmann::json::exception& e) {
        return DecodeError::malformed(reasonOf(e.what()));
    }
}

} // namespace typlark::core::JSONCoding
