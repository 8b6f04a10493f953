// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/LazyStringProvider.h"

namespace typlark::platform {

// One clipboard item: its formats (MIME types) with their bytes, in the
// order the owner offered them.
struct ClipboardItem {
    std::vector<std::pair<std::string, std::string>> formats;
    bool operator==(const ClipboardItem&) const = default;
};

// The whole clipboard. The X11 CLIPBOARD holds at most one item.
using ClipboardContents = std::vector<ClipboardItem>;

// The system clipboard (the X11 CLIPBOARD selection), GUI thread only.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // What is on the clipboard now; formats that give no data are left out.
    virtual ClipboardContents contents() = 0;
    // Replaces the clipboard with these items; no items clears it.
    virtual void write(const ClipboardContents& contents) = 0;
    // Offers plain text supplied by `provider` on demand, and the RTF form
    // when there is one. False when the clipboard could not be taken
    // (another application's claim stands): nothing of ours is on it then.
    virtual bool writeLazy(std::shared_ptr<LazyStringProvider> provider, std::optional<std::string> rtf) = 0;
    // Goes up by one with every write, ours or another application's.
    virtual std::uint64_t changeCount() const = 0;
    // Sets up now what the first read or write would otherwise set up while
    // an expansion waits. Asks no other application anything, so it cannot
    // be held up by a clipboard owner that does not answer.
    virtual void prepare() { }
};

} // namespace typlark::platform
