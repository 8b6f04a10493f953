// SPDX-License-Identifier: GPL-3.0-or-later
#include "LoginItem.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace typlark::app {

// An empty `folder` is replaced by standardFolder(); `appID` names both the file and its icon.
LoginItem::LoginItem(QString folder, QString appID, QString executable)
    : m_folder(folder.isEmpty() ? standardFolder() : std::move(folder))
    , m_appID(std::move(appID))
    , m_executable(std::move(executable))
{
}

QString LoginItem::standardFolder()
{
    // Qt's generic config location (the XDG config home) with "/autostart" appended.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString LoginItem::file() const
{
    // For folder F and id A the entry is "F/A.desktop".
    return m_folder + QLatin1Char('/') + m_appID + QStringLiteral(".desktop");
}

bool LoginItem::isEnabled() const
{
    QFile entry(file());
    // No file, or one that cannot be read, counts as disabled.
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    // Only lines inside the [Desktop Entry] group count; any other group header switches counting
    // off until that header appears again.
    bool inEntry = false;
    // Enabled unless a disabling line is found, so a file with no [Desktop Entry] group reads as
    // enabled. Lines are matched exactly after trimming: "Hidden = true" with spaces is not
    // recognised.
    bool enabled = true;
    while (!entry.atEnd()) {
        const QString line = QString::fromUtf8(entry.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry) {
            continue;
        }
        if (line == QLatin1String("Hidden=true") || line == QLatin1String("X-GNOME-Autostart-enabled=false")) {
            enabled = false;
        }
    }
    return enabled;
}

core::Result<void, QString> LoginItem::enable() const
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(m_folder)) {
        return QStringLiteral("Could not create the folder %1.").arg(m_folder);
    }
    // Quote the path as the desktop entry specification asks.
    QString exec = m_executable;
    // Backslashes are doubled first so the backslashes added for the other characters are not
    // doubled again: a"b becomes a\"b, a\b becomes a\\b.
    exec.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""))
        .replace(QLatin1Char('`'), QLatin1String("\\`"))
        .replace(QLatin1Char('$'), QLatin1String("\\$"));
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Typlark\n"
                                        "Comment=Text expansion\n"
                                        "Exec=\"%1\"\n"
                                        "Icon=%2\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n"
                                        "X-LXQt-Need-Tray=true\n")
                             .arg(exec, m_appID);
    QSaveFile out(file());
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failure at
    // any step leaves the old entry as it was.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text) || out.write(text.toUtf8()) < 0 || !out.commit()) {
        return QStringLiteral("Could not write %1: %2").arg(file(), out.errorString());
    }
    return {};
}

core::Result<void, QString> LoginItem::disable() const
{
    QFile entry(file());
    // A missing file counts as success, so disabling twice does not fail.
    if (!entry.exists() || entry.remove()) {
        return {};
    }
    return QStringLiteral("Could not remove %1: %2").arg(file(), entry.errorString());
}

} // namespace typlark::app
