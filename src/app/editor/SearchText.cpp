// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/SearchText.h"

#include <algorithm>
#include <cstring>

#include <string.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/Unicode.h"

namespace typlark::app {

namespace {

void appendLowered(std::string& out, std::string_view text)
{
    // A single byte at or above 0x80 sends the whole text through Unicode lowercasing; pure ASCII
    // is lowered byte by byte.
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        out += core::unicode::lowercased(text);
        return;
    }
    // Only the newly appended bytes are lowered, so anything already in out is left untouched.
    const std::size_t start = out.size();
    out.append(text);
    for (std::size_t i = start; i < out.size(); ++i) {
        char& c = out[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

} // namespace

std::string SearchText::lowered(std::string_view text)
{
    std::string out;
    appendLowered(out, text);
    return out;
}

std::string SearchText::folded(const core::Snippet& snippet)
{
    std::string text;
    // The reservation is an estimate: lowercasing non-ASCII text can change its length, so the
    // string may still grow.
    std::size_t size = snippet.label.size() + snippet.abbreviation.size() + snippet.content.size() + 3;
    for (const auto& tag : snippet.tags()) {
        size += tag.size() + 1;
    }
    text.reserve(size);
    // The fields are joined in a fixed order (label, abbreviation, content, then each tag), with
    // the separator between every pair.
    appendLowered(text, snippet.label);
    text += separator;
    appendLowered(text, snippet.abbreviation);
    text += separator;
    appendLowered(text, snippet.content);
    for (const auto& tag : snippet.tags()) {
        text += separator;
        appendLowered(text, tag);
    }
    return text;
}

#if defined(__x86_64__)
namespace {

// Candidate starts a block at a time: only where the query's first, middle
// and last bytes all sit at the right distances are the other bytes
// compared. Most text is passed over at memory speed, whatever the query,
// where a byte-wise search stops at every common letter. Each answers the
// first start it did not look at; found tells whether it stopped on a match.
bool confirm(const char* start, std::string_view query, unsigned mask)
{
    while (mask != 0) {
        // Each set bit is a candidate start inside the block; the lowest bit is taken first, so
        // the earliest start is confirmed first.
        const auto bit = static_cast<std::size_t>(__builtin_ctz(mask));
        // Only the bytes between the first and the last are compared; for a two-byte query the
        // length is zero and the bit's match stands.
        if (std::memcmp(start + bit + 1, query.data() + 1, query.size() - 2) == 0) {
            return true;
        }
        // This clears the lowest set bit so the next candidate can be tried.
        mask &= mask - 1;
    }
    return false;
}

std::size_t scanSSE2(std::string_view text, std::string_view query, bool& found)
{
    const std::size_t n = query.size();
    const std::size_t mid = n / 2;
    const __m128i first = _mm_set1_epi8(query.front());
    const __m128i middle = _mm_set1_epi8(query[mid]);
    const __m128i last = _mm_set1_epi8(query.back());
    const char* const s = text.data();
    std::size_t at = 0;
    // The bound keeps the last load, which starts n - 1 bytes further on, inside the text; with a
    // text of 40 bytes and n = 5, the blocks start at 0 and 16, and 32 is returned.
    for (; at + n - 1 + 16 <= text.size(); at += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at + mid));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at + n - 1));
        // movemask sets one bit per byte position where all three comparisons agree.
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
            _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, middle)), _mm_cmpeq_epi8(c, last))));
        if (mask != 0 && confirm(s + at, query, mask)) {
            found = true;
            return at;
        }
    }
    // No match was found, so this returns the first start that was not examined.
    return at;
}

// The attribute compiles this function for AVX2 alone; it runs only when hasAVX2 is set.
__attribute__((target("avx2"))) std::size_t scanAVX2(std::string_view text, std::string_view query, bool& found)
{
    const std::size_t n = query.size();
    const std::size_t mid = n / 2;
    const __m256i first = _mm256_set1_epi8(query.front());
    const __m256i middle = _mm256_set1_epi8(query[mid]);
    const __m256i last = _mm256_set1_epi8(query.back());
    const char* const s = text.data();
    std::size_t at = 0;
    for (; at + n - 1 + 32 <= text.size(); at += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + at));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + at + mid));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + at + n - 1));
        const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(
            _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, middle)), _mm256_cmpeq_epi8(c, last))));
        if (mask != 0 && confirm(s + at, query, mask)) {
            found = true;
            return at;
        }
    }
    return at;
}

// The CPU is checked once, when the program's statics are initialized.
const bool hasAVX2 = __builtin_cpu_supports("avx2");

} // namespace
#endif

bool SearchText::contains(std::string_view text, std::string_view query)
{
    const std::size_t n = query.size();
    // An empty query matches any text.
    if (n == 0) {
        return true;
    }
    if (n > text.size()) {
        return false;
    }
    if (n == 1) {
        // A single byte needs no block scan; memchr finds it directly.
        return std::memchr(text.data(), query[0], text.size()) != nullptr;
    }
    std::size_t at = 0;
#if defined(__x86_64__)
    bool found = false;
    at = hasAVX2 ? scanAVX2(text, query, found) : scanSSE2(text, query, found);
    if (found) {
        return true;
    }
#endif
    // The tail (or everything elsewhere): glibc's memmem.
    return at + n <= text.size() && ::memmem(text.data() + at, text.size() - at, query.data(), n) != nullptr;
}

bool SearchText::matches(const core::Snippet& snippet, std::string_view search)
{
    // Both sides are lowered, so matching ignores case; the snippet's text is rebuilt on every
    // call.
    return contains(folded(snippet), lowered(search));
}

} // namespace typlark::app
