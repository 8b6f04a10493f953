// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unicode.h"

#include <algorithm>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

namespace typlark::core::unicode {

namespace {

icu::UnicodeString toIcu(std::string_view utf8)
{
    // ICU's UTF-8 reader puts U+FFFD in place of each ill-formed sequence. The byte length is
    // narrowed to int32_t, ICU's length type.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string fromIcu(const icu::UnicodeString& s)
{
    std::string out;
    // toUTF8String appends to `out`, which starts empty.
    s.toUTF8String(out);
    return out;
}

// Break iterators and collators are expensive to create and not thread-safe,
// so each thread keeps its own.
icu::BreakIterator* characterIterator()
{
    // The lambda runs once per thread. On failure it stores null, which graphemes and
    // graphemeCount treat by splitting on code points instead.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(it) : nullptr;
    }();
    return iterator.get();
}

icu::Collator* standardCollator()
{
    thread_local std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        // The POSIX locale collates by code point (capitals first), which is
        // not what a person expects of a list; use the root collation there.
        const icu::Locale& locale = icu::Locale::getDefault();
        const std::string name = locale.getName();
        // Matches names such as "en_US_POSIX" as well as an empty name and "c"/"C".
        const bool posix = name.empty() || name == "c" || name == "C" || name.find("POSIX") != std::string::npos;
        std::unique_ptr<icu::Collator> c(
            icu::Collator::createInstance(posix ? icu::Locale::getRoot() : locale, status));
        if (U_FAILURE(status) || !c) {
            return std::unique_ptr<icu::Collator>();
        }
        // Secondary strength ignores case but keeps accents, so "abc" and "ABC" tie while "é" and
        // "e" do not. Numeric collation puts "file2" before "file10".
        c->setStrength(icu::Collator::SECONDARY);
        c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        return c;
    }();
    return collator.get();
}

} // namespace

std::u16string toUtf16(std::string_view utf8)
{
    const icu::UnicodeString s = toIcu(utf8);
    // The UTF-16 code units are copied out of the temporary's buffer before it is destroyed.
    return std::u16string(s.getBuffer(), s.getBuffer() + s.length());
}

std::string fromUtf16(std::u16string_view utf16)
{
    return fromIcu(icu::UnicodeString(utf16.data(), static_cast<int32_t>(utf16.size())));
}

std::vector<std::string> graphemes(std::string_view utf8)
{
    std::vector<std::string> out;
    const icu::UnicodeString s = toIcu(utf8);
    icu::BreakIterator* it = characterIterator();
    if (it == nullptr) {
        // Without a break iterator the text is split by code point. A combining sequence such as
        // "e" + U+0301 then gives two pieces instead of one.
        for (int32_t i = 0; i < s.length();) {
            const int32_t next = s.moveIndex32(i, 1);
            out.push_back(fromIcu(s.tempSubStringBetween(i, next)));
            i = next;
        }
        return out;
    }
    it->setText(s);
    int32_t start = it->first();
    // Each pair of consecutive boundaries bounds one cluster. An empty text has no second boundary
    // and yields no pieces.
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
        out.push_back(fromIcu(s.tempSubStringBetween(start, end)));
    }
    return out;
}

std::size_t graphemeCount(std::string_view utf8)
{
    const icu::UnicodeString s = toIcu(utf8);
    icu::BreakIterator* it = characterIterator();
    if (it == nullptr) {
        // Counts code points, matching the fallback split in graphemes.
        return static_cast<std::size_t>(s.countChar32());
    }
    it->setText(s);
    std::size_t count = 0;
    it->first();
    // Counts boundaries after the first, so the count is the number of clusters and is 0 for an
    // empty text.
    while (it->next() != icu::BreakIterator::DONE) {
        ++count;
    }
    return count;
}

std::size_t utf16Length(std::string_view utf8)
{
    // Counts code units, not code points: a character outside the Basic Multilingual Plane, such
    // as most emoji, counts 2.
    return static_cast<std::size_t>(toIcu(utf8).length());
}

std::string nfc(std::string_view utf8)
{
    UErrorCode status = U_ZERO_ERROR;
    // The NFC instance belongs to ICU and is shared, so it is not deleted here.
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return std::string(utf8);
    }
    const icu::UnicodeString out = normalizer->normalize(toIcu(utf8), status);
    // On any ICU failure the input comes back unchanged, so callers always get text.
    return U_SUCCESS(status) ? fromIcu(out) : std::string(utf8);
}

bool canonicallyEqual(std::string_view a, std::string_view b)
{
    // Byte-equal texts skip both normalizations.
    return a == b || nfc(a) == nfc(b);
}

std::string lowercased(std::string_view utf8)
{
    // Plain ASCII (most abbreviations and labels) maps byte by byte, without
    // the two conversions.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(utf8);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return out;
    }
    icu::UnicodeString s = toIcu(utf8);
    // The root locale keeps the mapping the same in every locale, so 'I' becomes 'i' even under a
    // Turkish default.
    return fromIcu(s.toLower(icu::Locale::getRoot()));
}

std::string uppercased(std::string_view utf8)
{
    icu::UnicodeString s = toIcu(utf8);
    // Full mapping may lengthen the text: "ß" becomes "SS".
    return fromIcu(s.toUpper(icu::Locale::getRoot()));
}

std::string caseFolded(std::string_view utf8)
{
    icu::UnicodeString s = toIcu(utf8);
    return fromIcu(s.foldCase(U_FOLD_CASE_DEFAULT));
}

std::weak_ordering localizedStandardCompare(std::string_view a, std::string_view b)
{
    icu::Collator* collator = standardCollator();
    if (collator == nullptr) {
        // The fallback compares case-folded bytes, so it has no numeric ordering: "file10" sorts
        // before "file2" here.
        const int c = caseFolded(a).compare(caseFolded(b));
        return c < 0 ? std::weak_ordering::less : c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
    }
    UErrorCode status = U_ZERO_ERROR;
    // compareUTF8 reads the UTF-8 bytes directly, without building UTF-16 copies.
    const UCollationResult r = collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                                     icu::StringPiece(b.data(), static_cast<int32_t>(b.size())),
                                                     status);
    if (r == UCOL_LESS) {
        return std::weak_ordering::less;
    }
    if (r == UCOL_GREATER) {
        return std::weak_ordering::greater;
    }
    return std::weak_ordering::equivalent;
}

std::string localizedStandardKey(std::string_view utf8)
{
    icu::Collator* collator = standardCollator();
    if (collator == nullptr) {
        return caseFolded(utf8);
    }
    const icu::UnicodeString s = toIcu(utf8);
    // The first buffer is 32 bytes or twice the UTF-8 length, whichever is larger. getSortKey
    // returns the full length it needs, including the trailing zero, so a larger result means the
    // key was cut and is made again at that size.
    std::string key(std::max<std::size_t>(32, 2 * utf8.size()), '\0');
    auto size = collator->getSortKey(s, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    if (size > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(size));
        size = collator->getSortKey(s, reinterpret_cast<uint8_t*>(key.data()), size);
    }
    // ICU ends the key with a zero byte, which no comparison needs.
    key.resize(size > 0 ? static_cast<std::size_t>(size) - 1 : 0);
    return key;
}

std::string sanitized(std::string_view bytes)
{
    // The round trip through UTF-16 is what replaces each ill-formed sequence with U+FFFD.
    return fromIcu(toIcu(bytes));
}

} // namespace typlark::core::unicode
