// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <chrono>
#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

namespace typlark::platform {

namespace {

constexpr auto plainText = "text/plain";
constexpr auto plainTextUtf8 = "text/plain;charset=utf-8";
constexpr auto richText = "text/rtf";

// Hands the text over only when asked.
class LazyMimeData final : public QMimeData {
public:
    LazyMimeData(std::shared_ptr<LazyStringProvider> provider, std::optional<std::string> rtf,
                 std::shared_ptr<std::optional<std::uint32_t>> requestTime)
        : m_provider(std::move(provider))
        , m_rtf(std::move(rtf))
        , m_requestTime(std::move(requestTime))
    {
    }

    QStringList formats() const override
    {
        QStringList out;
        if (m_rtf) {
            out << QString::fromLatin1(richText) << QStringLiteral("application/rtf");
        }
        out << QString::fromLatin1(plainTextUtf8) << QString::fromLatin1(plainText);
        return out;
    }

    bool hasFormat(const QString& mimeType) const override { return formats().contains(mimeType); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        if (m_rtf && (mimeType == QLatin1String(richText) || mimeType == QLatin1String("application/rtf"))) {
            return QByteArray::fromStdString(*m_rtf);
        }
        if (mimeType == QLatin1String(plainText) || mimeType == QLatin1String(plainTextUtf8)) {
            const auto text = QString::fromStdString(m_provider->provide(*m_requestTime));
            if (type.id() == QMetaType::QByteArray) {
                return text.toUtf8();
            }
            return text;
        }
        return {};
    }

private:
    std::shared_ptr<LazyStringProvider> m_provider;
    std::optional<std::string> m_rtf;
    std::shared_ptr<std::optional<std::uint32_t>> m_requestTime;
};

} // namespace

QtClipboard::QtClipboard()
    : m_clipboard(QGuiApplication::clipboard())
    , m_requestTime(std::make_shared<std::optional<std::uint32_t>>())
{
    QCoreApplication::instance()->installNativeEventFilter(this);
    // Only other applications' writes are counted here; ours count when
    // made.
    QObject::connect(m_clipboard, &QClipboard::changed, &m_context, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !m_clipboard->ownsClipboard()) {
            ++m_changeCount;
        }
    });
}

QtClipboard::~QtClipboard()
{
    if (auto* app = QCoreApplication::instance()) {
        app->removeNativeEventFilter(this);
    }
}

bool QtClipboard::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType == "xcb_generic_event_t") {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
            *m_requestTime = static_cast<const xcb_selection_request_event_t*>(message)->time;
        }
    }
    return false;
}

bool QtClipboard::skippedFormat(const std::string& format)
{
    return format == "application/x-qt-image" || format == "TARGETS" || format == "MULTIPLE" || format == "TIMESTAMP"
        || format == "SAVE_TARGETS";
}

ClipboardContents QtClipboard::contents()
{
    const QMimeData* data = m_clipboard->mimeData(QClipboard::Clipboard);
    if (!data) {
        return {};
    }
    ClipboardItem item;
    // Each read of another application's clipboard waits for its answer; an
    // owner that does not answer must not hold the expansion for long.
    const auto deadline = std::chrono::steady_clock::now() + saveTimeLimit;
    for (const auto& format : data->formats()) {
        const auto name = format.toStdString();
        if (skippedFormat(name)) {
            continue;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            break;
        }
        const auto bytes = data->data(format);
        if (!bytes.isEmpty()) {
            item.formats.emplace_back(name, bytes.toStdString());
        }
    }
    if (item.formats.empty()) {
        return {};
    }
    return {item};
}

void QtClipboard::write(const ClipboardContents& contents)
{
    ++m_changeCount;
    if (contents.empty() || contents.front().formats.empty()) {
        m_clipboard->clear(QClipboard::Clipboard);
        return;
    }
    auto* data = new QMimeData; // the clipboard takes ownership
    for (const auto& [format, bytes] : contents.front().formats) {
        data->setData(QString::fromStdString(format), QByteArray::fromStdString(bytes));
    }
    m_clipboard->setMimeData(data, QClipboard::Clipboard);
}

bool QtClipboard::writeLazy(std::shared_ptr<LazyStringProvider> provider, std::optional<std::string> rtf)
{
    ++m_changeCount;
    // The clipboard takes ownership.
    m_clipboard->setMimeData(new LazyMimeData(std::move(provider), std::move(rtf), m_requestTime),
                             QClipboard::Clipboard);
    return selectionIsOurs();
}

bool QtClipboard::selectionIsOurs() const
{
    // WORKAROUND: QXcbClipboard takes the selection with the time of the
    // last event it saw; when another client took it later (xclip run from
    // a shell), the server ignores the request, Qt only warns ("Cannot set
    // X11 selection owner") and still reports that it owns the clipboard.
    // Ask the server: the owner window must be one of our connection's.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return m_clipboard->ownsClipboard();
    }
    const auto atomCookie = xcb_intern_atom(connection, 1, 9, "CLIPBOARD");
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, atomCookie, nullptr), &std::free);
    if (!atom || atom->atom == XCB_NONE) {
        return false;
    }
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
        &std::free);
    if (!owner || owner->owner == XCB_NONE) {
        return false;
    }
    const auto* setup = xcb_get_setup(connection);
    return (owner->owner & ~setup->resource_id_mask) == setup->resource_id_base;
}

} // namespace typlark::platform
