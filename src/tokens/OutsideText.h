// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace typlark::tokens {

// Text that comes from outside the template (clipboard, fill-in answers,
// captures, included snippets) made safe to place in the output: the
// renderer's marker characters are removed, so such text can never press a
// key or move the caret, and broken UTF-8 becomes U+FFFD, so two pieces of it
// cannot join into a marker either.
std::string cleanedOutsideText(std::string_view text);

} // namespace typlark::tokens
