// SPDX-License-Identifier: GPL-3.0-or-later
#include "Plist.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>

#include <plist/plist.h>

#include "InputFile.h"
#include "core/Unicode.h"

namespace typlark::importers {

namespace {

// Seconds between the Unix epoch and the property-list epoch, 2001-01-01.
constexpr double referenceDate = 978'307'200.0;
// Shared references can make a small binary file stand for a huge tree.
constexpr std::size_t maxValues = 4'000'000;
// ...and one large string or data object stand for many copies of it.
constexpr std::size_t maxBytes = 4 * input::maxFileBytes;

// Adds referenceDate to turn seconds since 2001-01-01 into a Unix-based date; a non-finite value,
// or one more than 1e11 seconds away, becomes the distant past instead.
core::Date dateFromReference(double seconds)
{
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e11) {
        return core::distantPast();
    }
    return core::dateFromSeconds(seconds + referenceDate);
}

// The binary format: a header, objects, a table of object offsets and a
// trailer naming the top object. Decoded here rather than by libplist so the
// depth and the number of values stay bounded while reading.
class BinaryReader {
public:
    // Only a view of the bytes is kept, so the caller's buffer must outlive the reader; strings
    // and data are copied out as they are decoded.
    explicit BinaryReader(std::string_view bytes)
        : m_bytes(bytes)
    {
    }

    core::Result<Plist, std::string> read()
    {
        if (m_bytes.size() < 8 + 32) {
            return std::string("truncated");
        }
        // The trailer is the last 32 bytes: byte 6 is the offset width, byte 7 the reference
        // width, then big-endian 8-byte fields for the object count, the top object's index and
        // the offset table's position. Example: a 100-byte file has its trailer at 68.
        const std::size_t trailer = m_bytes.size() - 32;
        m_offsetSize = byte(trailer + 6);
        m_refSize = byte(trailer + 7);
        const std::uint64_t count = be(trailer + 8, 8);
        const std::uint64_t top = be(trailer + 16, 8);
        const std::uint64_t table = be(trailer + 24, 8);
        // Every later read relies on these bounds; with the table at 60, the trailer at 68 and
        // 2-byte offsets, at most 4 objects fit.
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8 || count == 0 || top >= count
            || table < 8 || table >= trailer || count > (trailer - table) / m_offsetSize) {
            return std::string("damaged trailer");
        }
        m_count = count;
        m_table = static_cast<std::size_t>(table);
        // Objects must end where the offset table begins, so m_end is the limit for every object
        // read.
        m_end = static_cast<std::size_t>(table);
        Plist result;
        // A failure anywhere in the tree returns false up every level; the first reason given to
        // fail() is the one reported.
        if (!object(top, 0, result)) {
            return m_error.empty() ? std::string("damaged object") : m_error;
        }
        return result;
    }

private:
    std::uint8_t byte(std::size_t at) const { return static_cast<std::uint8_t>(m_bytes[at]); }

    // Reads `size` bytes as a big-endian unsigned number, so bytes 01 00 give 256; callers check
    // the range before calling.
    std::uint64_t be(std::size_t at, std::size_t size) const
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            value = (value << 8) | byte(at + i);
        }
        return value;
    }

    // Keeps the first reason given and always returns false, so callers can write `return
    // fail(...)`.
    bool fail(const std::string& why)
    {
        if (m_error.empty()) {
            m_error = why;
        }
        return false;
    }

    // Where object `ref` starts, inside the object area.
    bool spend(std::uint64_t bytes)
    {
        // Counts every string and data byte copied out, so a string shared by many references is
        // counted at each copy; past maxBytes the read stops with the too-many-values message.
        m_bytesOut += bytes;
        return m_bytesOut <= maxBytes || fail(std::string(input::tooManyValues));
    }

    bool offsetOf(std::uint64_t ref, std::size_t& offset)
    {
        // A reference must name an entry of the offset table, and the offset found there must lie
        // after the 8-byte header and before the table.
        if (ref >= m_count) {
            return fail("damaged reference");
        }
        const std::uint64_t value = be(m_table + static_cast<std::size_t>(ref) * m_offsetSize, m_offsetSize);
        if (value < 8 || value >= m_end) {
            return fail("damaged offset");
        }
        offset = static_cast<std::size_t>(value);
        return true;
    }

    // The length of a data, string or container object: the low nibble, or
    // an integer object after the marker when it is 0xF.
    bool length(std::size_t& at, std::uint8_t marker, std::uint64_t& count)
    {
        // Example: marker 0x53 is a 3-byte string, while 0x5F followed by 10 2A is a 42-byte
        // string, with `at` moved past those two bytes; a length integer must be 1, 2, 4 or 8
        // bytes.
        count = marker & 0x0F;
        if (count != 0x0F) {
            return true;
        }
        if (at >= m_end) {
            return fail("truncated");
        }
        const std::uint8_t intMarker = byte(at);
        if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3) {
            return fail("damaged length");
        }
        const std::size_t size = std::size_t{1} << (intMarker & 0x0F);
        if (at + 1 + size > m_end) {
            return fail("truncated");
        }
        count = be(at + 1, size);
        at += 1 + size;
        return true;
    }

    bool object(std::uint64_t ref, int depth, Plist& out)
    {
        // Both limits are checked on every object, keys included: a reference loop recurses until
        // it passes the depth limit, and a subtree shared many times runs into maxValues.
        if (depth > input::maxDepth) {
            return fail(std::string(input::tooDeep));
        }
        if (++m_values > maxValues) {
            return fail(std::string(input::tooManyValues));
        }
        std::size_t at = 0;
        if (!offsetOf(ref, at)) {
            return false;
        }
        const std::uint8_t marker = byte(at++);
        const std::uint8_t low = marker & 0x0F;
        // The marker's high nibble is the object type and its low nibble the size or length.
        switch (marker >> 4) {
        case 0x0:
            // 0x08 is false and 0x09 is true; any other 0x0 marker, such as null, becomes an empty
            // value.
            if (marker == 0x08 || marker == 0x09) {
                out.value = marker == 0x09;
            } else {
                out.value = std::monostate{};
            }
            return true;
        case 0x1: {
            if (low > 4) {
                return fail("damaged integer");
            }
            // A low nibble of 0 to 4 gives 1, 2, 4, 8 or 16 bytes.
            const std::size_t size = std::size_t{1} << low;
            if (at + size > m_end) {
                return fail("truncated");
            }
            // 16-byte integers keep their low 64 bits.
            const std::size_t skip = size > 8 ? size - 8 : 0;
            const std::uint64_t raw = be(at + skip, size - skip);
            // Values narrower than 8 bytes are unsigned, so FF reads as 255; an 8-byte value keeps
            // its two's-complement bits, so eight FF bytes read as -1.
            std::int64_t value = static_cast<std::int64_t>(raw);
            if (size < 8) {
                value = static_cast<std::int64_t>(raw); // unsigned below 8 bytes
            }
            out.value = value;
            return true;
        }
        case 0x2: {
            // Only 4-byte (low 2) and 8-byte (low 3) reals exist.
            if (low != 2 && low != 3) {
                return fail("damaged real");
            }
            const std::size_t size = std::size_t{1} << low;
            if (at + size > m_end) {
                return fail("truncated");
            }
            out.value = real(at, size);
            return true;
        }
        case 0x3:
            // A date is always marker 0x33: an 8-byte real holding seconds since 2001.
            if (marker != 0x33 || at + 8 > m_end) {
                return fail("damaged date");
            }
            out.value = dateFromReference(real(at, 8));
            return true;
        case 0x4: {
            std::uint64_t count = 0;
            if (!length(at, marker, count)) {
                return false;
            }
            // The length is compared with the bytes left rather than added to `at`, so a huge
            // declared length cannot wrap the sum.
            if (count > m_end - at) {
                return fail("truncated");
            }
            if (!spend(count)) {
                return false;
            }
            out.value = core::Bytes(m_bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                    m_bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
            return true;
        }
        case 0x5: {
            std::uint64_t count = 0;
            if (!length(at, marker, count)) {
                return false;
            }
            if (count > m_end - at) {
                return fail("truncated");
            }
            if (!spend(count)) {
                return false;
            }
            // ASCII strings go through the same sanitizing that XML strings get.
            out.value = core::unicode::sanitized(m_bytes.substr(at, static_cast<std::size_t>(count)));
            return true;
        }
        case 0x6: {
            std::uint64_t count = 0;
            if (!length(at, marker, count)) {
                return false;
            }
            // The count is in 2-byte UTF-16 code units, read big-endian; dividing the space left
            // avoids multiplying a huge count.
            if (count > (m_end - at) / 2) {
                return fail("truncated");
            }
            if (!spend(count * 2)) {
                return false;
            }
            std::u16string text(static_cast<std::size_t>(count), u'\0');
            for (std::size_t i = 0; i < text.size(); ++i) {
                text[i] = static_cast<char16_t>(be(at + 2 * i, 2));
            }
            out.value = core::unicode::fromUtf16(text);
            return true;
        }
        case 0x8: {
            // A UID of low+1 bytes becomes a plain integer, and at most its first 8 bytes are
            // read.
            const std::size_t size = low + 1u;
            if (at + size > m_end) {
                return fail("truncated");
            }
            out.value = static_cast<std::int64_t>(be(at, std::min<std::size_t>(size, 8)));
            return true;
        }
        case 0xA:
        // Arrays (0xA) and sets (0xC) both become an Array, in reference order.
        case 0xC: {
            std::uint64_t count = 0;
            if (!length(at, marker, count)) {
                return false;
            }
            if (count > (m_end - at) / m_refSize) {
                return fail("truncated");
            }
            Plist::Array items;
            // The reservation is capped at 4096, so a declared count alone cannot force a large
            // allocation before the items are read.
            items.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, 4096)));
            for (std::uint64_t i = 0; i < count; ++i) {
                Plist item;
                if (!object(be(at + static_cast<std::size_t>(i) * m_refSize, m_refSize), depth + 1, item)) {
                    return false;
                }
                items.push_back(std::move(item));
            }
            out.value = std::move(items);
            return true;
        }
        case 0xD: {
            std::uint64_t count = 0;
            if (!length(at, marker, count)) {
                return false;
            }
            // A dictionary holds `count` key references followed by `count` value references; for
            // example, count 3 with 1-byte references puts the keys at at..at+2 and the values at
            // at+3..at+5.
            if (count > (m_end - at) / m_refSize / 2) {
                return fail("truncated");
            }
            Plist::Dict entries;
            entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, 4096)));
            const std::size_t values = at + static_cast<std::size_t>(count) * m_refSize;
            for (std::uint64_t i = 0; i < count; ++i) {
                Plist key;
                if (!object(be(at + static_cast<std::size_t>(i) * m_refSize, m_refSize), depth + 1, key)) {
                    return false;
                }
                const std::string* name = key.string();
                // A key must decode to a string, or the whole read fails.
                if (!name) {
                    return fail("a key that is not a string");
                }
                Plist item;
                if (!object(be(values + static_cast<std::size_t>(i) * m_refSize, m_refSize), depth + 1, item)) {
                    return false;
                }
                // Entries keep file order and any repeated keys, as Dict expects.
                entries.emplace_back(*name, std::move(item));
            }
            out.value = std::move(entries);
            return true;
        }
        default:
            return fail("unknown object");
        }
    }

    double real(std::size_t at, std::size_t size) const
    {
        const std::uint64_t raw = be(at, size);
        // The big-endian bits are copied unchanged into a float or double.
        if (size == 4) {
            const auto bits = static_cast<std::uint32_t>(raw);
            float value = 0;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        double value = 0;
        std::memcpy(&value, &raw, sizeof value);
        return value;
    }

    std::string_view m_bytes;
    std::size_t m_offsetSize = 0;
    std::size_t m_refSize = 0;
    std::uint64_t m_count = 0;
    std::size_t m_table = 0;
    std::size_t m_end = 0;
    std::size_t m_values = 0;
    // m_values counts the objects visited and m_bytesOut the string and data bytes produced; both
    // grow over the whole read and are never reset.
    std::uint64_t m_bytesOut = 0;
    std::string m_error;
};

// Lets a unique_ptr free libplist's tree on every return from parse().
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistHandle = std::unique_ptr<void, PlistFree>;

// libplist's tree, already bounded in depth by the scan before parsing.
Plist convert(plist_t node)
{
    Plist out;
    // Node types not listed, such as keys and null, leave an empty value.
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t value = 0;
        plist_get_bool_val(node, &value);
        out.value = value != 0;
        break;
    }
    case PLIST_UINT: {
        std::uint64_t value = 0;
        plist_get_uint_val(node, &value);
        out.value = static_cast<std::int64_t>(value);
        break;
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        out.value = value;
        break;
    }
    case PLIST_STRING: {
        std::uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        // A null string pointer yields an empty string.
        out.value = text ? core::unicode::sanitized(std::string_view(text, length)) : std::string();
        break;
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        std::uint64_t length = 0;
        // libplist returns its own copy of the bytes, which is freed once it has been copied into
        // Bytes.
        plist_get_data_val(node, &bytes, &length);
        out.value = core::Bytes(reinterpret_cast<std::uint8_t*>(bytes),
                                reinterpret_cast<std::uint8_t*>(bytes) + length);
        std::free(bytes);
        break;
    }
    case PLIST_DATE: {
        std::int32_t sec = 0;
        std::int32_t usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // libplist splits the date into whole seconds and microseconds since 2001; for example, 10
        // s and 500000 µs give 10.5.
        out.value = dateFromReference(static_cast<double>(sec) + usec / 1e6);
        break;
    }
    case PLIST_UID: {
        std::uint64_t value = 0;
        plist_get_uid_val(node, &value);
        out.value = static_cast<std::int64_t>(value);
        break;
    }
    case PLIST_ARRAY: {
        Plist::Array items;
        // Recursion follows the tree with no depth check of its own, because parse() has already
        // refused files nested too deep.
        const std::uint32_t count = plist_array_get_size(node);
        items.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            items.push_back(convert(plist_array_get_item(node, i)));
        }
        out.value = std::move(items);
        break;
    }
    case PLIST_DICT: {
        Plist::Dict entries;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        // The iterator yields a null item at the end; each key and the iterator itself are
        // released with std::free.
        while (it) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            if (!item) {
                std::free(key);
                break;
            }
            entries.emplace_back(key ? core::unicode::sanitized(key) : std::string(), convert(item));
            std::free(key);
        }
        std::free(it);
        out.value = std::move(entries);
        break;
    }
    default:
        break;
    }
    return out;
}

// A NUL byte, or a character reference to U+0000 ("&#0;", "&#x00;").
bool holdsNul(std::string_view xml)
{
    // A raw NUL byte is caught directly; the loop then examines every "&#" reference.
    if (xml.find('\0') != std::string_view::npos) {
        return true;
    }
    for (auto at = xml.find("&#"); at != std::string_view::npos; at = xml.find("&#", at + 2)) {
        std::size_t i = at + 2;
        // Decimal references stop at the first letter. "&#0;" and "&#x00;" are all zeros and count
        // as NUL, while "&#10;" has a non-zero digit and "&#;" has no digits, so neither counts.
        const bool hex = i < xml.size() && (xml[i] == 'x' || xml[i] == 'X');
        if (hex) {
            ++i;
        }
        bool nonZero = false;
        bool digits = false;
        while (i < xml.size() && std::isxdigit(static_cast<unsigned char>(xml[i]))) {
            if (!hex && !std::isdigit(static_cast<unsigned char>(xml[i]))) {
                break;
            }
            digits = true;
            nonZero = nonZero || xml[i] != '0';
            ++i;
        }
        if (digits && !nonZero) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<std::int64_t> Plist::integer() const
{
    if (const auto* value = std::get_if<std::int64_t>(&this->value)) {
        return *value;
    }
    if (const auto* value = std::get_if<double>(&this->value)) {
        // Example: 3.0 gives 3, while 3.5 and NaN give none; the 9e18 bound keeps the cast within
        // the int64 range.
        if (std::isfinite(*value) && std::trunc(*value) == *value && std::fabs(*value) < 9e18) {
            return static_cast<std::int64_t>(*value);
        }
    }
    return std::nullopt;
}

const Plist* Plist::find(std::string_view key) const
{
    // A linear scan: the first entry with the key wins, and a value that is not a dictionary gives
    // null.
    if (const Dict* entries = dict()) {
        for (const auto& [name, item] : *entries) {
            if (name == key) {
                return &item;
            }
        }
    }
    return nullptr;
}

const std::string* Plist::findString(std::string_view key) const
{
    const Plist* item = find(key);
    return item ? item->string() : nullptr;
}

const Plist::Dict* Plist::findDict(std::string_view key) const
{
    const Plist* item = find(key);
    return item ? item->dict() : nullptr;
}

const Plist::Array* Plist::findArray(std::string_view key) const
{
    const Plist* item = find(key);
    return item ? item->array() : nullptr;
}

core::Result<Plist, std::string> Plist::parse(std::string_view bytes)
{
    // The binary magic is tested first; XML is tried only when "<plist" or "<?xml" appears
    // somewhere in the bytes.
    if (bytes.starts_with("bplist00")) {
        return BinaryReader(bytes).read();
    }
    if (bytes.find("<plist") == std::string_view::npos && bytes.find("<?xml") == std::string_view::npos) {
        return std::string("not a property list");
    }
    // Nesting is checked before libplist sees the text, since convert() recurses with no limit of
    // its own.
    if (auto problem = input::xmlNestingProblem(bytes); !problem.empty()) {
        return problem;
    }
    // libplist stops the whole program on a string holding a NUL.
    if (holdsNul(bytes)) {
        return std::string("a NUL character");
    }
    plist_t root = nullptr;
    plist_from_xml(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    // The handle takes ownership at once, so the tree is freed on every path that follows.
    PlistHandle handle(root);
    if (!root) {
        return std::string("not a property list");
    }
    return convert(root);
}

} // namespace typlark::importers
