// SPDX-License-Identifier: GPL-3.0-or-later
#include "FlightFields.h"

#include <array>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "HexDigit.h"

namespace typlark::core {

namespace {

using Value = FlightFields::Value;
using Type = FlightFields::Type;

// The bytes a string holds as they are: printable ASCII other than the
// quote and the backslash. Nearly every byte of a log line is one.
constexpr std::array<bool, 256> kPlain = [] {
    // Built at compile time. Every entry outside 0x20 to 0x7F stays false, so control bytes and
    // every byte of multi-byte UTF-8 leave readString's fast loop.
    std::array<bool, 256> table{};
    for (int c = 0x20; c < 0x80; ++c) {
        table[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    }
    return table;
}();

bool isPlain(char c)
{
    // The unsigned char cast maps bytes above 0x7F to indexes 128 to 255 instead of negative ones.
    return kPlain[static_cast<unsigned char>(c)];
}

bool isSpace(char c)
{
    // These are the four whitespace bytes JSON allows between tokens; any other, such as form
    // feed, fails parsing where it appears.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void skipSpace(const char*& p, const char* end)
{
    while (p < end && isSpace(*p)) {
        ++p;
    }
}

// Reads exactly four hex digits, for example "00e9" as 0xE9. On a bad digit p is not moved, and
// the caller fails at once.
bool readHex4(const char*& p, const char* end, unsigned& out)
{
    if (end - p < 4) {
        return false;
    }
    out = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hexDigitValue(p[i]);
        if (digit < 0) {
            return false;
        }
        out = out * 16 + static_cast<unsigned>(digit);
    }
    p += 4;
    return true;
}

// Encodes one code point as UTF-8. Example: U+00E9 is below 0x800 and gives 0xC3 0xA9; a combined
// surrogate pair such as 0x1F600 takes the four-byte branch.
void appendUtf8(std::string& out, unsigned code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// One well-formed UTF-8 sequence of two to four bytes starting at p (the
// ranges of RFC 3629: no overlong forms, no surrogates, nothing past
// U+10FFFF).
bool skipUtf8(const char*& p, const char* end)
{
    // byte reads relative to p. in() also checks that the byte exists, so a sequence cut off by
    // the end of the line fails instead of reading past it.
    const auto byte = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(p[i]); };
    const auto in = [&](std::ptrdiff_t i, unsigned lo, unsigned hi) {
        return p + i < end && byte(i) >= lo && byte(i) <= hi;
    };
    const unsigned lead = byte(0);
    int length = 0;
    bool ok = false;
    // Leads 0x80 to 0xC1 and 0xF5 to 0xFF match no branch and fail: these are stray continuation
    // bytes, overlong two-byte leads and leads beyond U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        ok = in(1, 0x80, 0xBF);
    } else if (lead == 0xE0) {
        length = 3;
        // After 0xE0 the second byte must be at least 0xA0, which rules out overlong three-byte
        // forms.
        ok = in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF);
    } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
        length = 3;
        ok = in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF);
    } else if (lead == 0xED) {
        length = 3;
        // After 0xED the second byte must be at most 0x9F, which rules out the surrogate code
        // points U+D800 to U+DFFF.
        ok = in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF);
    } else if (lead == 0xF0) {
        length = 4;
        // After 0xF0 the second byte must be at least 0x90, which rules out overlong four-byte
        // forms.
        ok = in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF);
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        length = 4;
        ok = in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF);
    } else if (lead == 0xF4) {
        length = 4;
        // After 0xF4 the second byte must be at most 0x8F, so nothing beyond U+10FFFF passes.
        ok = in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF);
    }
    if (!ok) {
        return false;
    }
    p += length;
    return true;
}

// A string from its opening quote on. Without escapes its text is a view
// into the line; with them it is decoded onto `decoded` (when given).
bool readString(const char*& p, const char* end, std::string* decoded, std::string_view& out)
{
    // Entered with p on the opening quote; on success p is just past the closing quote.
    ++p; // the opening quote
    const char* start = p;
    // The common case: nothing to decode.
    while (p < end) {
        // Four bytes at a time while the table calls them all plain, then one at a time for the
        // rest.
        while (end - p >= 4 && isPlain(p[0]) && isPlain(p[1]) && isPlain(p[2]) && isPlain(p[3])) {
            p += 4;
        }
        while (p < end && isPlain(*p)) {
            ++p;
        }
        if (p >= end) {
            break;
        }
        // A byte the table does not call plain. A quote ends the string, a backslash switches to
        // the decoding loop and a control byte fails; a multi-byte UTF-8 sequence is checked and
        // stepped over, staying in the view.
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"') {
            // The view points into the line, so this text is valid only as long as the line's
            // buffer.
            out = std::string_view(start, static_cast<std::size_t>(p - start));
            ++p;
            return true;
        }
        if (c == '\\') {
            break;
        }
        if (c < 0x20) {
            return false;
        }
        if (c < 0x80) {
            ++p;
        } else if (!skipUtf8(p, end)) {
            return false;
        }
    }
    if (p >= end) {
        return false;
    }
    // first marks where this string begins in decoded, because all strings of one line share that
    // buffer.
    const std::size_t first = decoded ? decoded->size() : 0;
    if (decoded) {
        // Copies the already checked prefix before the first backslash, then decodes from there.
        decoded->append(start, p);
    }
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"') {
            if (decoded) {
                // The view is formed only at the closing quote, after every append to decoded for
                // this string.
                out = std::string_view(decoded->data() + first, decoded->size() - first);
            }
            ++p;
            return true;
        }
        if (c < 0x20) {
            return false;
        }
        if (c >= 0x80) {
            const char* from = p;
            if (!skipUtf8(p, end)) {
                return false;
            }
            if (decoded) {
                decoded->append(from, p);
            }
            continue;
        }
        if (c != '\\') {
            if (decoded) {
                *decoded += static_cast<char>(c);
            }
            ++p;
            continue;
        }
        ++p;
        if (p >= end) {
            return false;
        }
        char plain = 0;
        switch (*p) {
        case '"':
        case '\\':
        case '/':
            plain = *p;
            break;
        case 'b':
            plain = '\b';
            break;
        case 'f':
            plain = '\f';
            break;
        case 'n':
            plain = '\n';
            break;
        case 'r':
            plain = '\r';
            break;
        case 't':
            plain = '\t';
            break;
        case 'u': {
            ++p;
            unsigned code = 0;
            if (!readHex4(p, end, code)) {
                return false;
            }
            if (code >= 0xDC00 && code <= 0xDFFF) {
                return false; // a low surrogate with no high one before it
            }
            if (code >= 0xD800 && code <= 0xDBFF) {
                unsigned low = 0;
                if (end - p < 2 || p[0] != '\\' || p[1] != 'u') {
                    return false;
                }
                p += 2;
                if (!readHex4(p, end, low) || low < 0xDC00 || low > 0xDFFF) {
                    return false;
                }
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
            if (decoded) {
                appendUtf8(*decoded, code);
            }
            // continue skips the shared append and ++p below, because readHex4 already moved p
            // past the digits.
            continue;
        }
        default:
            return false;
        }
        if (decoded) {
            *decoded += plain;
        }
        ++p;
    }
    // Reaching the end of the line without a closing quote fails.
    return false;
}

// strtod in the C locale: the application's own locale may write its
// decimal point as a comma.
double parseDouble(const char* text)
{
    // The C locale object is made once, on the first call, and kept. strtod_l then reads "." as
    // the decimal point whatever the global locale is.
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return ::strtod_l(text, nullptr, c);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Accepts JSON's number grammar: an optional minus, no leading zeros, and digits required after a
// '.' and after an exponent. p ends just after the number, and the caller checks what follows.
bool readNumber(const char*& p, const char* end, Value& out)
{
    const char* start = p;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    if (p >= end || !isDigit(*p)) {
        return false;
    }
    // A leading 0 is the whole integer part. "012" reads as 0 and leaves "12", which then fails in
    // the caller as a missing comma.
    if (*p == '0') {
        ++p;
    } else {
        while (p < end && isDigit(*p)) {
            ++p;
        }
    }
    bool integral = true;
    if (p < end && *p == '.') {
        integral = false;
        ++p;
        if (p >= end || !isDigit(*p)) {
            return false;
        }
        while (p < end && isDigit(*p)) {
            ++p;
        }
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        integral = false;
        ++p;
        if (p < end && (*p == '+' || *p == '-')) {
            ++p;
        }
        if (p >= end || !isDigit(*p)) {
            return false;
        }
        while (p < end && isDigit(*p)) {
            ++p;
        }
    }
    // Integers keep exact 64-bit values: with a minus sign as int64, otherwise as uint64. Example:
    // -5 is integer, while 5 and 18446744073709551615 are unsignedInteger.
    if (integral) {
        if (negative) {
            std::int64_t value = 0;
            if (std::from_chars(start, p, value).ec == std::errc()) {
                out.type = Type::integer;
                out.integer = value;
                return true;
            }
        } else {
            std::uint64_t value = 0;
            if (std::from_chars(start, p, value).ec == std::errc()) {
                out.type = Type::unsignedInteger;
                out.unsignedInteger = value;
                return true;
            }
        }
        // Too large for 64 bits: read as a float, as the document would be.
    }
    // from_chars does not depend on the locale, but it reports an error for values such as 1e400.
    // Those fall through to strtod, which gives infinity for 1e400 and zero for 1e-400.
    double value = 0;
    if (std::from_chars(start, p, value).ec == std::errc()) {
        out.type = Type::floating;
        out.floating = value;
        return true;
    }
    // Out of a double's range: strtod says what the document parser makes
    // of it (zero or infinity).
    const auto length = static_cast<std::size_t>(p - start);
    // Short numbers are copied to a stack buffer to add the terminator strtod needs; the length
    // check keeps the copy and the terminator within 64 bytes. Longer ones go through a temporary
    // string.
    if (length < 64) {
        char buffer[64];
        std::memcpy(buffer, start, length);
        buffer[length] = '\0';
        value = parseDouble(buffer);
    } else {
        value = parseDouble(std::string(start, length).c_str());
    }
    out.type = Type::floating;
    out.floating = value;
    return true;
}

bool readLiteral(const char*& p, const char* end, std::string_view word)
{
    // Compares only the word's bytes. "nulls" passes here and then fails in the caller on the
    // extra byte.
    if (static_cast<std::size_t>(end - p) < word.size() || std::string_view(p, word.size()) != word) {
        return false;
    }
    p += word.size();
    return true;
}

// A scalar at p: a string, number, true, false or null.
bool readScalar(const char*& p, const char* end, std::string* decoded, Value& out)
{
    // Only the first byte chooses the kind, and the type is set before the read. After a failed
    // read the caller discards out.
    switch (*p) {
    case '"':
        out.type = Type::string;
        return readString(p, end, decoded, out.text);
    case 't':
        out.type = Type::boolean;
        out.boolean = true;
        return readLiteral(p, end, "true");
    case 'f':
        out.type = Type::boolean;
        out.boolean = false;
        return readLiteral(p, end, "false");
    case 'n':
        out.type = Type::null;
        return readLiteral(p, end, "null");
    default:
        // Any other first byte, such as '+' or '.', cannot start a JSON value and is rejected.
        return (*p == '-' || isDigit(*p)) && readNumber(p, end, out);
    }
}

// Checks a nested object or array from its opening bracket to its closing
// one, without recursion, keeping nothing of it.
bool skipContainer(const char*& p, const char* end, std::vector<bool>& nesting)
{
    // nesting is a stack of open containers, true for an object. The caller passes its own vector
    // so its allocation is reused across lines.
    nesting.clear();
    nesting.push_back(*p == '{');
    ++p;
    // opened is true only right after an opening bracket. So "[]" and "{}" close at once, but
    // "[1,]" fails, because after a comma the next token must be a value.
    bool opened = true; // right after a bracket: the container may close
    for (;;) {
        skipSpace(p, end);
        if (p >= end) {
            return false;
        }
        const bool inObject = nesting.back();
        if (opened && *p == (inObject ? '}' : ']')) {
            ++p;
            nesting.pop_back();
        } else {
            if (inObject) {
                std::string_view key;
                // Keys are only checked, with no decoding buffer, since nothing of the container
                // is kept.
                if (*p != '"' || !readString(p, end, nullptr, key)) {
                    return false;
                }
                skipSpace(p, end);
                if (p >= end || *p != ':') {
                    return false;
                }
                ++p;
                skipSpace(p, end);
                if (p >= end) {
                    return false;
                }
            }
            // An inner container is pushed and read in the same loop, so each level of nesting
            // costs one vector entry rather than a stack frame.
            if (*p == '{' || *p == '[') {
                nesting.push_back(*p == '{');
                ++p;
                opened = true;
                continue;
            }
            Value ignored;
            if (!readScalar(p, end, nullptr, ignored)) {
                return false;
            }
        }
        // After a value: a comma, or the end of the innermost container.
        for (;;) {
            // After the outermost bracket closes the stack is empty and p is just past it, which
            // is where parse continues.
            if (nesting.empty()) {
                return true;
            }
            skipSpace(p, end);
            if (p >= end) {
                return false;
            }
            if (*p == ',') {
                ++p;
                opened = false;
                break;
            }
            // The closer must fit the innermost open container, so "[1}" fails.
            if (*p != (nesting.back() ? '}' : ']')) {
                return false;
            }
            ++p;
            nesting.pop_back();
        }
    }
}

} // namespace

// Any number type as a double; non-number types give 0. Integers beyond 2^53 may lose precision in
// the conversion.
double FlightFields::Value::number() const
{
    switch (type) {
    case Type::integer:
        return static_cast<double>(integer);
    case Type::unsignedInteger:
        return static_cast<double>(unsignedInteger);
    case Type::floating:
        return floating;
    default:
        return 0;
    }
}

bool FlightFields::parse(std::string_view line)
{
    // Each parse starts over. Fields, and views a previous parse gave into the decoded buffer,
    // must not be used after this call.
    m_fields.clear();
    m_decoded.clear();
    // Decoded text never exceeds the line's length, because every escape is at least as long as
    // its UTF-8. This reserve therefore keeps m_decoded from reallocating during the parse, so the
    // views already taken into it stay valid.
    m_decoded.reserve(line.size());
    const char* p = line.data();
    const char* end = p + line.size();
    if (line.starts_with("\xEF\xBB\xBF")) {
        p += 3; // a byte order mark, which the document parser skips too
    }
    // Every failure clears the fields, so a malformed line gives no fields at all rather than a
    // partial set.
    const auto fail = [this] {
        m_fields.clear();
        return false;
    };
    skipSpace(p, end);
    if (p >= end || *p != '{') {
        return fail();
    }
    ++p;
    skipSpace(p, end);
    // An empty object is a valid line with no fields.
    if (p < end && *p == '}') {
        ++p;
    } else {
        for (;;) {
            std::string_view key;
            if (p >= end || *p != '"' || !readString(p, end, &m_decoded, key)) {
                return fail();
            }
            skipSpace(p, end);
            if (p >= end || *p != ':') {
                return fail();
            }
            ++p;
            skipSpace(p, end);
            if (p >= end) {
                return fail();
            }
            Value value;
            if (*p == '{' || *p == '[') {
                // Nested values keep only their kind; their content is validated and skipped.
                value.type = *p == '{' ? Type::object : Type::array;
                if (!skipContainer(p, end, m_nesting)) {
                    return fail();
                }
            } else if (!readScalar(p, end, &m_decoded, value)) {
                return fail();
            }
            // Keys and string values are views into the line or into m_decoded, so the line's
            // buffer must outlive the fields.
            m_fields.emplace_back(key, value);
            skipSpace(p, end);
            if (p < end && *p == ',') {
                ++p;
                skipSpace(p, end);
                continue;
            }
            if (p < end && *p == '}') {
                ++p;
                break;
            }
            return fail();
        }
    }
    skipSpace(p, end);
    // Anything but whitespace after the closing brace fails the line.
    return p == end || fail();
}

const FlightFields::Value* FlightFields::find(std::string_view key) const
{
    // Searching from the back makes the last of duplicate keys win. Example: {"a":1,"a":2} finds
    // 2.
    for (auto it = m_fields.rbegin(); it != m_fields.rend(); ++it) {
        if (it->first == key) {
            return &it->second;
        }
    }
    return nullptr;
}

std::optional<std::string_view> FlightFields::text(std::string_view key) const
{
    const Value* value = find(key);
    // A missing key and a key of another type both give nullopt; a string's text is already
    // decoded.
    if (value == nullptr || value->type != Type::string) {
        return std::nullopt;
    }
    return value->text;
}

} // namespace typlark::core
