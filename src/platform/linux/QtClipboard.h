// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <chrono>

#include "platform/Clipboard.h"

class QClipboard;

namespace typlark::platform {

// The X11 CLIPBOARD (or the PRIMARY selection) through QClipboard; the
// lazily provided text is a QMimeData that asks its provider only when an
// application reads it. GUI thread only; the Qt event loop serves the reads.
class QtClipboard final : public Clipboard, private QAbstractNativeEventFilter {
public:
    enum class Selection { clipboard, primary };
    explicit QtClipboard(Selection selection = Selection::clipboard);
    ~QtClipboard() override;

    ClipboardContents contents() override;
    void write(const ClipboardContents& contents) override;
    bool writeLazy(std::shared_ptr<LazyStringProvider> provider, std::optional<std::string> rtf) override;
    std::uint64_t changeCount() const override { return m_changeCount; }
    void prepare() override;

    // Formats too costly or pointless to keep: Qt's own image conversion
    // (the image is kept in its real format) and the X selection plumbing.
    static bool skippedFormat(const std::string& format);
    // Saving stops reading further formats once this has passed.
    static constexpr std::chrono::milliseconds saveTimeLimit{1000};

private:
    // The server names a window of ours as the selection's owner.
    bool selectionIsOurs() const;
    // Notes the timestamp of each selection request before Qt answers it,
    // so the lazy text can tell a paste from a clipboard manager's copy.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    QClipboard* m_clipboard;
    Selection m_selection;
    std::shared_ptr<std::optional<std::uint32_t>> m_requestTime;
    // The selection's atom, once known (0 before).
    std::uint32_t m_atom = 0;
    QObject m_context;
    std::uint64_t m_changeCount = 0;
};

} // namespace typlark::platform
