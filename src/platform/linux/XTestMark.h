// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

using Display = struct _XDisplay;

namespace typlark::platform {

// A mark in the stream of XTEST requests: a FakeInput release of a key that
// is not down, carrying a number where the root window goes (ignored for key
// events). The server makes no event of it, but a RECORD client that records
// FakeInput requests sees it after every key event the server handled before
// it, so a listener can tell the poster when it has caught up. `opcode` is
// XTEST's major request code on `display` (asked for once: each query is a
// round trip).
void sendXTestMark(Display* display, int opcode, std::uint32_t mark);

// The mark a recorded FakeInput request carries; none for every other
// request. `request` holds `length` bytes of the request as recorded.
std::optional<std::uint32_t> xtestMarkOf(const unsigned char* request, std::size_t length);

} // namespace typlark::platform
