// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>

#include <chrono>
#include <cstdlib>
#include <cstring>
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

QClipboard::Mode modeOf(QtClipboard::Selection selection)
{
    return selection == QtClipboard::Selection::primary ? QClipboard::Selection : QClipboard::Clipboard;
}

const char* atomNameOf(QtClipboard::Selection selection)
{
    return selection == QtClipboard::Selection::primary ? "PRIMARY" : "CLIPBOARD";
}

bool owns(const QClipboard& clipboard, QtClipboard::Selection selection)
{
    return selection == QtClipboard::Selection::primary ? clipboard.ownsSelection() : clipboard.ownsClipboard();
}

xcb_connection_t* qtConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

QtClipboard::QtClipboard(Selection selection)
    : m_clipboard(QGuiApplication::clipboard())
    , m_selection(selection)
    , m_requestTime(std::make_shared<std::optional<std::uint32_t>>())
{
    if (auto* connection = qtConnection()) {
        const char* name = atomNameOf(m_selection);
        const auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
        m_atom = atom ? atom->atom : 0;
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
    // Only other applications' writes are counted here; ours count when
    // made.
    QObject::connect(m_clipboard, &QClipboard::changed, &m_context, [this](QClipboard::Mode mode) {
        if (mode == modeOf(m_selection) && !owns(*m_clipboard, m_selection)) {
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
            const auto* request = static_cast<const xcb_selection_request_event_t*>(message);
            if (m_atom == 0 || request->selection == m_atom) {
                *m_requestTime = request->time;
            }
        }
    }
    return false;
}

void QtClipboard::prepare()
{
    // Qt adds the image formats it could convert to whenever it lists
    // another application's formats; the first list scans the image plugins
    // (10 to 20 ms on the first paste). The scan is kept for the process.
    (void)QImageReader::supportedMimeTypes();
    // Makes Qt's selection owner window. Only the server is asked (who owns
    // the selection), never the owner: its formats are read at the paste.
    (void)m_clipboard->mimeData(modeOf(m_selection));
}

bool QtClipboard::skippedFormat(const std::string& format)
{
    return format == "application/x-qt-image" || format == "TARGETS" || format == "MULTIPLE" || format == "TIMESTAMP"
        || format == "SAVE_TARGETS";
}

ClipboardContents QtClipboard::contents()
{
    const QMimeData* data = m_clipboard->mimeData(modeOf(m_selection));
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
        m_clipboard->clear(modeOf(m_selection));
        return;
    }
    auto* data = new QMimeData; // the clipboard takes ownership
    for (const auto& [format, bytes] : contents.front().formats) {
        data->setData(QString::fromStdString(format), QByteArray::fromStdString(bytes));
    }
    m_clipboard->setMimeData(data, modeOf(m_selection));
}

bool QtClipboard::writeLazy(std::shared_ptr<LazyStringProvider> provider, std::optional<std::string> rtf)
{
    ++m_changeCount;
    // The clipboard takes ownership.
    m_clipboard->setMimeData(new LazyMimeData(std::move(provider), std::move(rtf), m_requestTime), modeOf(m_selection));
    return selectionIsOurs();
}

bool QtClipboard::selectionIsOurs() const
{
    // WORKAROUND: QXcbClipboard takes the selection with the time of the
    // last event it saw; when another client took it later (xclip run from
    // a shell), the server ignores the request, Qt only warns ("Cannot set
    // X11 selection owner") and still reports that it owns the clipboard.
    // Ask the server: the owner window must be one of our connection's.
    xcb_connection_t* connection = qtConnection();
    if (!connection || m_atom == 0) {
        return owns(*m_clipboard, m_selection);
    }
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, m_atom), nullptr), &std::free);
    if (!owner || owner->owner == XCB_NONE) {
        return false;
    }
    const auto* setup = xcb_get_setup(connection);
    return (owner->owner & ~setup->resource_id_mask) == setup->resource_id_base;
}

} // namespace typlark::platform
