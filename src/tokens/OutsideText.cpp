// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutsideText.h"

#include <unicode/utf8.h>

#include "tokens/TokenRenderer.h"

namespace typlark::tokens {

namespace {

bool isMarker(UChar32 c)
{
    // The three marker code points are defined by TokenRenderer.
    return c == TokenRenderer::cursorMarkerCodePoint || c == TokenRenderer::keyOpenCodePoint
        || c == TokenRenderer::keyCloseCodePoint;
}

bool isClean(std::string_view text)
{
    // Every marker is EF BF xx in UTF-8; plain ASCII needs no decoding.
    for (const char c : text) {
        // Any byte from 0x80 up sends the text through full decoding; pure ASCII is returned as it
        // is.
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string cleanedOutsideText(std::string_view text)
{
    if (isClean(text)) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // Each ill-formed sequence that U8_NEXT steps over becomes one U+FFFD, so the result holds
        // only well-formed sequences.
        if (c < 0) {
            out += "\xEF\xBF\xBD";
        } else if (!isMarker(c)) {
            // Characters that are kept are copied as their original bytes, not re-encoded.
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    return out;
}

} // namespace typlark::tokens
