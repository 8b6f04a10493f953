// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/AppearanceMonitor.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPalette>

namespace typlark::ui {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants depending on its version.
std::optional<quint32> schemeFrom(QVariant value)
{
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>(); ++depth) {
        value = value.value<QDBusVariant>().variant();
    }
    bool ok = false;
    const quint32 scheme = value.toUInt(&ok);
    return ok ? std::optional<quint32>(scheme) : std::nullopt;
}

} // namespace

AppearanceMonitor::AppearanceMonitor(QObject* parent)
    : QObject(parent)
{
    // The desktop's palette as it was before the kit's own is applied.
    m_systemWindow = QGuiApplication::palette().color(QPalette::Window);
    m_appearance = resolveAppearance(m_choice, m_portalScheme, m_systemWindow);
}

void AppearanceMonitor::setChoice(ThemeChoice choice)
{
    m_choice = choice;
    reapply();
}

void AppearanceMonitor::setPortalScheme(std::optional<quint32> scheme)
{
    m_portalScheme = scheme;
    reapply();
}

void AppearanceMonitor::watchPortal(std::chrono::milliseconds firstAnswer)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        reapply();
        return;
    }
    // The raw message: typed slot arguments fail to match now and then.
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(portalSettingChanged(QDBusMessage)));
    const int wait = static_cast<int>(firstAnswer.count());
    readPortal(wait > 0 ? wait : 2000, wait > 0);
    reapply();
}

void AppearanceMonitor::readPortal(int timeoutMs, bool wait)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << kGroup << kKey;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, timeoutMs), this);
    const auto answered = [this, wait](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QDBusVariant> reply = *w;
        w->deleteLater();
        if (wait && reply.isError() && reply.error().type() == QDBusError::NoReply) {
            // A portal still starting: its answer is taken when it comes.
            readPortal(10'000, false);
            return;
        }
        // No portal (or no such setting): the palette's lightness decides.
        setPortalScheme(reply.isError() ? std::nullopt : schemeFrom(QVariant::fromValue(reply.value())));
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

void AppearanceMonitor::portalSettingChanged(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() == 3 && args[0].toString() == kGroup && args[1].toString() == kKey) {
        setPortalScheme(schemeFrom(args[2]));
    }
}

void AppearanceMonitor::reapply()
{
    const Appearance next = resolveAppearance(m_choice, m_portalScheme, m_systemWindow);
    const bool changed = next != m_appearance || !m_applied;
    m_appearance = next;
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QApplication::setPalette(kitPalette(next));
        m_applied = true;
    }
    if (changed) {
        emit appearanceChanged(next);
    }
}

} // namespace typlark::ui
