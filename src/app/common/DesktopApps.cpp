// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/DesktopApps.h"

#include <unistd.h>

#include <QFileInfo>

#include "app/common/RunningAppPicker.h"
#include "ui/SymbolIcons.h"

namespace typlark::app {

DesktopApps::DesktopApps(std::unique_ptr<platform::AppCatalogue> catalogue, std::string ownID)
    : m_catalogue(std::move(catalogue))
    , m_ownID(std::move(ownID))
{
}

QString DesktopApps::name(const std::string& appID) const
{
    // An installed entry with an empty name falls back to the id, as does an id the catalogue does
    // not know.
    if (const auto app = m_catalogue->installed(appID); app && !app->name.empty()) {
        return QString::fromStdString(app->name);
    }
    return QString::fromStdString(appID);
}

QIcon DesktopApps::icon(const std::string& appID) const
{
    const auto app = m_catalogue->installed(appID);
    // An id that is not installed passes an empty spec, which iconNamed turns into the generic
    // fallback.
    return iconNamed(app ? app->icon : std::string());
}

QIcon DesktopApps::iconNamed(const std::string& spec)
{
    QIcon found;
    const QString named = QString::fromStdString(spec);
    if (!named.isEmpty()) {
        // An absolute spec is used only as a file, and only when that file exists; a relative one
        // is looked up as a theme icon name.
        if (QFileInfo(named).isAbsolute()) {
            if (QFileInfo(named).isFile()) {
                found = QIcon(named);
            }
        } else {
            found = QIcon::fromTheme(named);
        }
    }
    // There are two fallbacks: the theme's generic executable icon, then the app's own symbol icon
    // when the theme lacks that one as well.
    if (found.isNull()) {
        found = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    }
    if (found.isNull()) {
        found = ui::SymbolIcons::icon(QStringLiteral("app.badge"));
    }
    return found;
}

void DesktopApps::pickRunning(QWidget* anchor, const std::vector<std::string>& excluding,
                              std::function<void(const std::string&)> choose)
{
    RunningAppPicker::Sources sources;
    // The running list is fetched through the lambda, so the catalogue is read when the picker
    // asks for it rather than now.
    sources.running = [this] { return m_catalogue->running(); };
    sources.icon = [](const platform::RunningApp& app) { return iconNamed(app.icon); };
    sources.ownID = m_ownID;
    sources.ownPid = static_cast<int>(::getpid());
    RunningAppPicker::popUp(anchor, std::move(sources), excluding, std::move(choose));
}

} // namespace typlark::app
