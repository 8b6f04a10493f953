// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Clipboard.h"

namespace typlark::platform {

// An in-memory clipboard. `read` plays a reader (the receiving application
// or a clipboard manager); `foreignWrite` plays another application taking
// the clipboard.
class FakeClipboard final : public Clipboard {
public:
    ClipboardContents contents() override;
    void write(const ClipboardContents& contents) override;
    bool writeLazy(std::shared_ptr<LazyStringProvider> provider, std::optional<std::string> rtf) override;
    std::uint64_t changeCount() const override { return m_changeCount; }

    // Reads the clipboard's plain text as an application would (asking the
    // lazy provider, if any).
    // `requestTime` is the X timestamp the reader asks with.
    std::optional<std::string> read(const std::string& format = "text/plain",
                                    std::optional<std::uint32_t> requestTime = std::nullopt);
    void foreignWrite(const ClipboardContents& contents);
    // The formats on offer now, in order.
    std::vector<std::string> formats() const;

    int writes = 0;
    // Another application's claim stands: writeLazy takes nothing.
    bool refuseOwnership = false;

private:
    ClipboardContents m_items;
    std::shared_ptr<LazyStringProvider> m_provider;
    std::optional<std::string> m_rtf;
    std::uint64_t m_changeCount = 0;
};

} // namespace typlark::platform
