// SPDX-License-Identifier: GPL-3.0-or-later
#include "JSONCoding.h"
#include "JSONListEncoding.h"

#include <cmath>
#include <limits>
#include <span>

#include "JSONDepth.h"

namespace typlark::core::JSONCoding {

namespace {

// Walks the whole tree and stops at the first number stored as a double. Callers use it to copy
// and normalise only values that need it, so a value holding only integers is dumped without a
// copy.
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
    // Only a finite double with no fraction and strictly between -2^63 and 2^63 becomes an
    // integer. For example, 3.0 is stored as 3 and written "3", while 3.5 and 1e300 stay doubles.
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
    // Each cut is made only when its marker is found, so a message lacking a marker keeps that
    // part. The example above ends as "invalid literal".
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

// Writes values into one text as encode() does, a list among them item by
// item.
class ListWriter {
public:
    // The writer holds references to `out` and `item`, so both must outlive it. The serializer
    // writes straight into `out` with the same indent character and UTF-8 replacement that
    // encode() uses, so its output interleaves with the text appended by hand.
    ListWriter(std::string& out, const std::function<nlohmann::json(std::size_t)>& item, std::size_t count)
        : m_out(out)
        , m_serializer(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                       nlohmann::json::error_handler_t::replace)
        , m_item(item)
        , m_count(count)
    {
    }

    // The value, with the list as the member the path leads to.
    void write(const nlohmann::json& value, std::span<const std::string> path, unsigned indent)
    {
        if (path.empty()) {
            list(indent);
            return;
        }
        // The members in their written (sorted) order, the list's among them.
        nlohmann::json object = value.is_object() ? value : nlohmann::json::object();
        // A null entry puts the list's key in its sorted place even when the value lacks it. Its
        // value is never written, because the branch below writes the list there instead. A
        // non-object value is replaced by an empty object, so only the path's key appears.
        object[path.front()] = nullptr;
        m_out += "{\n";
        bool first = true;
        for (const auto& entry : object.items()) {
            const std::string& key = entry.key();
            if (!first) {
                m_out += ",\n";
            }
            first = false;
            m_out.append(indent + 2, ' ');
            // The key goes through the serializer so that it is escaped exactly as encode() would
            // escape it.
            m_serializer.dump(nlohmann::json(key), false, false, 0, 0);
            m_out += ": ";
            if (key == path.front()) {
                const auto inner = value.find(key);
                // When the value lacks the key, the next level starts from null and becomes an
                // object holding only the rest of the path.
                write(inner == value.end() ? nlohmann::json() : *inner, path.subspan(1), indent + 2);
            } else {
                plain(entry.value(), indent + 2);
            }
        }
        m_out += '\n';
        m_out.append(indent, ' ');
        m_out += '}';
    }

private:
    // The current indent is passed on, so the nested lines of a pretty-printed value line up under
    // the hand-written indentation around it.
    void plain(const nlohmann::json& value, unsigned indent)
    {
        if (hasFloats(value)) {
            nlohmann::json copy = value;
            normaliseNumbers(copy);
            m_serializer.dump(copy, true, false, 2, indent);
        } else {
            m_serializer.dump(value, true, false, 2, indent);
        }
    }

    void list(unsigned indent)
    {
        // An empty list is written as "[]", the same text nlohmann gives for an empty array.
        if (m_count == 0) {
            m_out += "[]";
            return;
        }
        m_out += "[\n";
        const std::size_t start = m_out.size();
        for (std::size_t i = 0; i < m_count; ++i) {
            if (i > 0) {
                m_out += ",\n";
            }
            m_out.append(indent + 2, ' ');
            plain(m_item(i), indent + 2);
            // After the 64th item the average item size is known. For example, 6400 bytes over 64
            // items with 1064 items in all gives a rest of 100 × 1000 = 100000 bytes, and 100000 +
            // 6250 + 4096 more are reserved.
            if (i + 1 == kSample && m_count > kSample) {
                // Room for the rest at the first items' size (and a little
                // over), so a large text is not copied as it grows.
                const std::size_t rest = (m_out.size() - start) / kSample * (m_count - kSample);
                m_out.reserve(m_out.size() + rest + rest / 16 + 4096);
            }
        }
        m_out += '\n';
        m_out.append(indent, ' ');
        m_out += ']';
    }

    static constexpr std::size_t kSample = 64;

    std::string& m_out;
    nlohmann::detail::serializer<nlohmann::json> m_serializer;
    const std::function<nlohmann::json(std::size_t)>& m_item;
    std::size_t m_count;
};

} // namespace

// Keys come out sorted because nlohmann's object is a std::map. ensure_ascii is false, so
// non-ASCII is written as UTF-8, and invalid UTF-8 is replaced rather than throwing.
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

std::string encodeWithList(const nlohmann::json& value, const std::vector<std::string>& path, std::size_t count,
                           const std::function<nlohmann::json(std::size_t)>& item)
{
    std::string out;
    // The writer is a temporary, so the references it holds into `out` and `item` live only for
    // this statement.
    ListWriter(out, item, count).write(value, path, 0);
    out += '\n';
    return out;
}

// The depth check runs first, so deeply nested text never reaches nlohmann's recursive parser.
Result<nlohmann::json, DecodeError> parse(std::string_view text)
{
    if (!jsonDepthWithin(text, kMaxDepth)) {
        return DecodeError::malformed("it is nested more than " + std::to_string(kMaxDepth) + " levels deep");
    }
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& e) {
        // Only a parse_error carries a byte position; other nlohmann exceptions give a reason
        // without line and column.
        const auto [line, column] = lineAndColumn(text, e.byte);
        return DecodeError::malformed(reasonOf(e.what()) + " (line " + std::to_string(line) + ", column "
                                      + std::to_string(column) + ")");
    } catch (const nlohmann::json::exception& e) {
        return DecodeError::malformed(reasonOf(e.what()));
    }
}

} // namespace typlark::core::JSONCoding
