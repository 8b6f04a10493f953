// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/DBusFileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace typlark::platform {

namespace {

QString text(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

} // namespace

DBusFileManager::DBusFileManager(std::chrono::milliseconds timeout)
    : m_timeout(timeout)
{
}

void DBusFileManager::showItems(const std::vector<std::filesystem::path>& files)
{
    if (files.empty()) {
        return;
    }
    const QUrl folder = QUrl::fromLocalFile(text(std::filesystem::absolute(files.front()).parent_path()));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    QStringList uris;
    for (const std::filesystem::path& file : files) {
        uris.append(QUrl::fromLocalFile(text(file)).toString());
    }
    call << uris << QString();
    // Sending succeeds whether or not a file manager exists: only its
    // answer (or the bus's "no such name") tells. Never waited for, so a
    // file manager that does not answer holds nothing up.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, static_cast<int>(m_timeout.count())));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, folder] {
        if (watcher->isError()) {
            QDesktopServices::openUrl(folder);
        }
        watcher->deleteLater();
    });
}

} // namespace typlark::platform
