// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/fake/FakeClipboard.h"

namespace typlark::platform {

// While a lazy provider owns the clipboard, a single item is built fresh on each call: RTF first
// when given, then plain text. The plain text comes from calling provide() with no request time,
// so each call asks the provider again.
ClipboardContents FakeClipboard::contents()
{
    if (m_provider) {
        ClipboardItem item;
        if (m_rtf) {
            item.formats.emplace_back("text/rtf", *m_rtf);
        }
        item.formats.emplace_back("text/plain", m_provider->provide());
        return {item};
    }
    return m_items;
}

// The provider and RTF are dropped so that later reads see only the stored items, and the write
// counts as one of ours in `writes`.
void FakeClipboard::write(const ClipboardContents& contents)
{
    m_provider.reset();
    m_rtf.reset();
    m_items = contents;
    ++m_changeCount;
    ++writes;
}

bool FakeClipboard::writeLazy(std::shared_ptr<LazyStringProvider> provider, std::optional<std::string> rtf)
{
    // A refused claim returns before anything changes, so the earlier contents, the change count
    // and `writes` all stay as they were.
    if (refuseOwnership) {
        return false;
    }
    m_items.clear();
    m_provider = std::move(provider);
    m_rtf = std::move(rtf);
    ++m_changeCount;
    ++writes;
    return true;
}

// With a provider, only "text/plain" and, when RTF was given, "text/rtf" are offered, and the
// reader's requestTime reaches the provider. Otherwise the first stored format with a matching
// name wins.
std::optional<std::string> FakeClipboard::read(const std::string& format, std::optional<std::uint32_t> requestTime)
{
    if (m_provider) {
        if (format == "text/plain") {
            return m_provider->provide(requestTime);
        }
        if (format == "text/rtf" && m_rtf) {
            return m_rtf;
        }
        return std::nullopt;
    }
    for (const auto& item : m_items) {
        for (const auto& [name, data] : item.formats) {
            if (name == format) {
                return data;
            }
        }
    }
    return std::nullopt;
}

// It does what write() does but leaves `writes` alone, so a test can tell another application's
// claim from ours while changeCount still rises.
void FakeClipboard::foreignWrite(const ClipboardContents& contents)
{
    m_provider.reset();
    m_rtf.reset();
    m_items = contents;
    ++m_changeCount;
}

// The order here follows contents(), with RTF before plain text on the lazy path.
std::vector<std::string> FakeClipboard::formats() const
{
    std::vector<std::string> out;
    if (m_provider) {
        if (m_rtf) {
            out.push_back("text/rtf");
        }
        out.push_back("text/plain");
        return out;
    }
    for (const auto& item : m_items) {
        for (const auto& [name, data] : item.formats) {
            out.push_back(name);
        }
    }
    return out;
}

} // namespace typlark::platform
