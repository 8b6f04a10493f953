// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/JSONDepth.h"

namespace typlark::core {

bool jsonDepthWithin(std::string_view text, std::size_t limit)
{
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // A backslash skips the next character, so an escaped quote does not end the string,
            // and brackets inside strings are never counted.
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Each opening bracket counts one level. For example, "[[1]]" with limit 1 fails at
            // the second '['.
            if (++depth > limit) {
                return false;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            // A stray closing bracket never earns room for deeper nesting.
            --depth;
        }
    }
    return true;
}

} // namespace typlark::core
