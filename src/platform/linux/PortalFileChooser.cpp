// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/PortalFileChooser.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QUrl>

#include "platform/linux/PortalNames.h"

namespace typlark::platform {

namespace {

const QString kChooserInterface = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// A portal being started on demand can take a while to answer its first call.
constexpr int kCallTimeoutMs = 15'000;

// The portal's filter type a(sa(us)): a name and its rules, 0 for a glob.
struct PortalRule {
    quint32 kind = 0;
    QString pattern;
};
struct PortalFilter {
    QString name;
    QList<PortalRule> rules;
};

// Written as the (us) struct; kind then pattern, in the order of the signature.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalRule& rule)
{
    argument.beginStructure();
    argument << rule.kind << rule.pattern;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalRule& rule)
{
    argument.beginStructure();
    argument >> rule.kind >> rule.pattern;
    argument.endStructure();
    return argument;
}

// Written as (sa(us)); the rules go through the registered QList<PortalRule> type.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalFilter& filter)
{
    argument.beginStructure();
    argument << filter.name << filter.rules;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalFilter& filter)
{
    argument.beginStructure();
    argument >> filter.name >> filter.rules;
    argument.endStructure();
    return argument;
}

} // namespace

} // namespace typlark::platform

// The macro must sit outside any namespace, hence closing and reopening it around these lines.
Q_DECLARE_METATYPE(typlark::platform::PortalRule)
Q_DECLARE_METATYPE(typlark::platform::PortalFilter)

namespace typlark::platform {

namespace {

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The first local file of the portal's "uris" answer.
std::filesystem::path firstFile(const QVariant& uris)
{
    // uris may come as a plain string list or still marshalled; the second form is read only when
    // the first gives nothing.
    QStringList list = uris.toStringList();
    if (list.isEmpty() && uris.canConvert<QDBusArgument>()) {
        uris.value<QDBusArgument>() >> list;
    }
    for (const QString& uri : list) {
        const QUrl url(uri);
        // Non-local URIs are skipped; with no local one the path is empty, which response turns
        // into cancelled.
        if (url.isLocalFile()) {
            return std::filesystem::path(url.toLocalFile().toStdString());
        }
    }
    return {};
}

} // namespace

PortalFileRequest::PortalFileRequest(QDBusConnection bus, QString path, FileChooser::Done done, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_path(std::move(path))
    , m_done(std::move(done))
{
    // Before the call, so an answer that comes at once is not missed.
    listen(true);
}

PortalFileRequest::~PortalFileRequest()
{
    listen(false);
}

bool PortalFileRequest::listen(bool on)
{
    // The raw message: typed slot arguments fail to match now and then.
    if (on) {
        return m_bus.connect(QString(), m_path, kRequest, QStringLiteral("Response"), this,
                             SLOT(response(QDBusMessage)));
    }
    return m_bus.disconnect(QString(), m_path, kRequest, QStringLiteral("Response"), this,
                            SLOT(response(QDBusMessage)));
}

// The portal may answer with a handle other than the predicted one; the subscription moves there,
// and an equal path keeps the existing one.
void PortalFileRequest::moveTo(const QString& path)
{
    if (path == m_path) {
        return;
    }
    listen(false);
    m_path = path;
    listen(true);
}

void PortalFileRequest::finish(FileChoice choice)
{
    // An empty m_done marks a finished request, so a second Response or a later portalGone does
    // nothing.
    if (!m_done) {
        return;
    }
    listen(false);
    // done is moved out and deletion scheduled before the call, so a reentering callback finds
    // this request already closed; deleteLater keeps the object alive until control returns to the
    // event loop.
    FileChooser::Done done = std::move(m_done);
    m_done = nullptr;
    deleteLater();
    done(std::move(choice));
}

void PortalFileRequest::response(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    // Needs the response code and the results; a shorter message is ignored and the request keeps
    // waiting.
    if (args.size() < 2) {
        return;
    }
    // 0 chosen, 1 cancelled, 2 ended some other way (the window closed).
    if (args[0].toUInt() != 0) {
        // Both 1 and 2, and any other non-zero code, count as cancelled.
        finish(FileChoice{FileChoice::Outcome::cancelled, {}});
        return;
    }
    QVariantMap results;
    // The a{sv} results may still be marshalled, or already a plain map.
    if (args[1].canConvert<QDBusArgument>()) {
        args[1].value<QDBusArgument>() >> results;
    } else {
        results = args[1].toMap();
    }
    QVariant uris = results.value(QStringLiteral("uris"));
    // One variant layer is peeled off before the list is read.
    if (uris.canConvert<QDBusVariant>()) {
        uris = uris.value<QDBusVariant>().variant();
    }
    const std::filesystem::path file = firstFile(uris);
    // Chosen but with no local file counts as cancelled.
    finish(file.empty() ? FileChoice{FileChoice::Outcome::cancelled, {}}
                        : FileChoice{FileChoice::Outcome::chosen, file});
}

PortalFileChooser::PortalFileChooser(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    // Element and list types are both registered before any call can send filters.
    qDBusRegisterMetaType<PortalRule>();
    qDBusRegisterMetaType<QList<PortalRule>>();
    qDBusRegisterMetaType<PortalFilter>();
    qDBusRegisterMetaType<QList<PortalFilter>>();
    // A portal that goes away mid-choice never answers: its choosers end.
    m_watcher = new QDBusServiceWatcher(portal::service, m_bus, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &PortalFileChooser::portalGone);
}

PortalFileChooser::~PortalFileChooser() = default;

// For a save with proposedName "a.txt" and a filter "Text" of "*.txt", options hold handle_token,
// modal, current_name "a.txt" and filters [("Text", [(0, "*.txt")])].
QVariantMap PortalFileChooser::optionsFor(const FileRequest& request, const QString& token)
{
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("modal"), true);
    if (!request.acceptLabel.empty()) {
        options.insert(QStringLiteral("accept_label"), q(request.acceptLabel));
    }
    if (request.kind == FileRequest::Kind::openFolder) {
        options.insert(QStringLiteral("directory"), true);
    }
    if (!request.folder.empty()) {
        // A path as bytes, with its terminating zero.
        QByteArray folder = QByteArray::fromStdString(request.folder.string());
        folder.append('\0');
        options.insert(QStringLiteral("current_folder"), folder);
    }
    if (request.kind == FileRequest::Kind::save && !request.proposedName.empty()) {
        options.insert(QStringLiteral("current_name"), q(request.proposedName));
    }
    if (!request.filters.empty()) {
        QList<PortalFilter> filters;
        for (const FileFilter& filter : request.filters) {
            PortalFilter entry{q(filter.name), {}};
            for (const std::string& pattern : filter.patterns) {
                entry.rules.append(PortalRule{0, q(pattern)});
            }
            filters.append(entry);
        }
        options.insert(QStringLiteral("filters"), QVariant::fromValue(filters));
    }
    return options;
}

void PortalFileChooser::choose(const FileRequest& request, Done done)
{
    // No bus answers unavailable at once, before choose returns.
    if (!m_bus.isConnected()) {
        done(FileChoice{FileChoice::Outcome::unavailable, {}});
        return;
    }
    // Asked first: a portal without a chooser (no backend offers one) has
    // no such interface, and folders need version 3.
    QDBusMessage call = QDBusMessage::createMethodCall(
        portal::service, portal::path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << kChooserInterface << QStringLiteral("version");
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, request, done = std::move(done)](QDBusPendingCallWatcher* w) mutable {
                const QDBusPendingReply<QDBusVariant> reply = *w;
                w->deleteLater();
                // An error gives version 0 and unavailable; version 2 serves OpenFile and SaveFile
                // but not openFolder.
                const uint version = reply.isError() ? 0 : reply.value().variant().toUInt();
                if (version == 0 || (request.kind == FileRequest::Kind::openFolder && version < 3)) {
                    done(FileChoice{FileChoice::Outcome::unavailable, {}});
                    return;
                }
                ask(request, std::move(done));
            });
}

void PortalFileChooser::ask(const FileRequest& request, Done done)
{
    // m_next only grows, so tokens differ per request: the third one is "typlark3".
    const QString token = QStringLiteral("typlark%1").arg(++m_next);
    // The unique name ":1.42" becomes "1_42", so the predicted handle ends in
    // "/request/1_42/typlark3", and the request listens there before the call is sent.
    QString sender = m_bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    auto* pending = new PortalFileRequest(
        m_bus, portal::path + QStringLiteral("/request/") + sender + QLatin1Char('/') + token, std::move(done), this);
    // Finished requests delete themselves; their null pointers are dropped so m_open holds only
    // live ones.
    std::erase_if(m_open, [](const QPointer<PortalFileRequest>& open) { return open.isNull(); });
    m_open.emplace_back(pending);

    const bool save = request.kind == FileRequest::Kind::save;
    QDBusMessage call = QDBusMessage::createMethodCall(portal::service, portal::path, kChooserInterface,
                                                       save ? QStringLiteral("SaveFile") : QStringLiteral("OpenFile"));
    // Window id as hex after "x11:", e.g. 0x3a00005 gives "x11:3a00005"; 0 sends an empty string,
    // meaning no parent.
    const QString parent = request.parentWindow != 0 ? QStringLiteral("x11:%1").arg(request.parentWindow, 0, 16)
                                                     : QString();
    call << parent << q(request.title) << optionsFor(request, token);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [pending = QPointer(pending)](QDBusPendingCallWatcher* w) {
                const QDBusPendingReply<QDBusObjectPath> reply = *w;
                w->deleteLater();
                // The request may already be finished and deleted, for example by portalGone,
                // before this reply comes.
                if (!pending) {
                    return;
                }
                if (reply.isError()) {
                    pending->finish(FileChoice{FileChoice::Outcome::unavailable, {}});
                    return;
                }
                // From here the request listens on the handle the portal returned.
                pending->moveTo(reply.value().path());
            });
}

void PortalFileChooser::portalGone()
{
    std::vector<QPointer<PortalFileRequest>> open;
    // Swapped out first, so m_open is empty before any request finishes.
    open.swap(m_open);
    for (const QPointer<PortalFileRequest>& request : open) {
        if (request) {
            // Cancelled, not unavailable: the portal did answer the version check before it went
            // away.
            request->finish(FileChoice{FileChoice::Outcome::cancelled, {}});
        }
    }
}

} // namespace typlark::platform
