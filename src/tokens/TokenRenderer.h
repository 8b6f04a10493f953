// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tokens/RenderContext.h"
#include "tokens/Rendered.h"

namespace typlark::tokens {

// Turns snippet content (plain text with tokens in braces) into what is
// inserted: text, key presses and a caret position. Never fails: a token it
// cannot resolve stays in the output as written and is listed in
// `Rendered::unresolved`.
class TokenRenderer {
public:
    TokenRenderer() = delete;

    static constexpr std::string_view defaultDateFormat = "MMMM d, yyyy";
    static constexpr std::string_view defaultTimeFormat = "h:mm a";
    // How deep includes may nest.
    static constexpr int maximumDepth = 8;

    // Characters that carry the caret and key presses through the expanded
    // text before it is cut into segments (UTF-8 of U+FFFC, U+FFF9, U+FFFB).
    static constexpr std::string_view cursorMarker = "\xEF\xBF\xBC";
    static constexpr std::string_view keyOpen = "\xEF\xBF\xB9";
    static constexpr std::string_view keyClose = "\xEF\xBF\xBB";
    static constexpr char32_t cursorMarkerCodePoint = 0xFFFC;
    static constexpr char32_t keyOpenCodePoint = 0xFFF9;
    static constexpr char32_t keyCloseCodePoint = 0xFFFB;

    static Rendered render(std::string_view content, const RenderContext& context);

    // The fill-in names (and other non-built-in token bodies) the content
    // uses, first appearance first, each once.
    static std::vector<std::string> fields(std::string_view content);
};

} // namespace typlark::tokens
