// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/PortalColorScheme.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include "platform/linux/PortalNames.h"

namespace typlark::platform {

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants depending on its version.
std::optional<std::uint32_t> schemeFrom(QVariant value)
{
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>(); ++depth) {
        value = value.value<QDBusVariant>().variant();
    }
    bool ok = false;
    const quint32 scheme = value.toUInt(&ok);
    return ok ? std::optional<std::uint32_t>(scheme) : std::nullopt;
}

} // namespace

PortalColorScheme::PortalColorScheme(QObject* parent)
    : QObject(parent)
{
}

void PortalColorScheme::watch(std::chrono::milliseconds firstAnswer, Handler changed)
{
    m_changed = std::move(changed);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    // The raw message: typed slot arguments fail to match now and then.
    bus.connect(portal::service, portal::path, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QDBusMessage)));
    const int wait = static_cast<int>(firstAnswer.count());
    read(wait > 0 ? wait : 2000, wait > 0);
}

void PortalColorScheme::read(int timeoutMs, bool wait)
{
    QDBusMessage call = QDBusMessage::createMethodCall(portal::service, portal::path, kInterface,
                                                       QStringLiteral("Read"));
    call << kGroup << kKey;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, timeoutMs), this);
    const auto answered = [this, wait](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QDBusVariant> reply = *w;
        w->deleteLater();
        if (wait && reply.isError() && reply.error().type() == QDBusError::NoReply) {
            // A portal still starting: its answer is taken when it comes.
            read(10'000, false);
            return;
        }
        // No portal (or no such setting): none, and the caller decides.
        if (m_changed) {
            m_changed(reply.isError() ? std::nullopt : schemeFrom(QVariant::fromValue(reply.value())));
        }
    };
    if (wait) {
        // Bounded by the call's own time limit; the bus is served on Qt's
        // own D-Bus thread, so nothing of this thread's is needed to finish.
        watcher->waitForFinished();
        answered(watcher);
        return;
    }
    connect(watcher, &QDBusPendingCallWatcher::finished, this, answered);
}

void PortalColorScheme::settingChanged(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    if (m_changed && args.size() == 3 && args[0].toString() == kGroup && args[1].toString() == kKey) {
        m_changed(schemeFrom(args[2]));
    }
}

} // namespace typlark::platform
