// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <chrono>

#include "platform/Clipboard.h"

class QClipboard;

namespace typlark::platform {

// The X11 CLIPBOARD through QClipboard; the lazily provided text is a
// QMimeData that asks its provider only when an application reads it. GUI
// thread only; the Qt event loop serves the reads.
class QtClipboard final : public Clipboard, private QAbstractNativeEventFilter {
public:
    QtClipboard();
    ~QtClipboard() override;

    ClipboardContents contents() override;
    void write(const ClipboardContents& contents) override;
    bool writeLazy(std::shared_ptr<LazyStringProvider> provider, std::optional<std::string> rtf) override;
    std::uint64_t changeCount() const override { return m_changeCount; }

    // Formats too costly or pointless to keep: Qt's own image conversion
    // (the image is kept in its real format) and the X selection plumbing.
    static bool skippedFormat(const std::string& format);
    // Saving stops reading further formats once this has passed.
    static constexpr std::chrono::milliseconds saveTimeLimit{1000};

private:
    // The server names a window of ours as the CLIPBOARD owner.
    bool selectionIsOurs() const;
    // Notes the timestamp of each selection request before Qt answers it,
    // so the lazy text can tell a paste from a clipboard manager's copy.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    QClipboard* m_clipboard;
    std::shared_ptr<std::optional<std::uint32_t>> m_requestTime;
    QObject m_context;
    std::uint64_t m_changeCount = 0;
};

} // namespace typlark::platform
