// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "app/common/AppCatalogue.h"
#include "platform/AppCatalogue.h"

namespace typlark::app {

// Application names, icons and the running-app picker over the platform's
// catalogue of desktop entries and running windows. Nothing is cached: an
// application installed or removed meanwhile shows as it is now.
class DesktopApps : public AppCatalogue {
public:
    // ownID: Typlark's own application id, never offered by the picker.
    DesktopApps(std::unique_ptr<platform::AppCatalogue> catalogue, std::string ownID);

    QString name(const std::string& appID) const override;
    QIcon icon(const std::string& appID) const override;
    void pickRunning(QWidget* anchor, const std::vector<std::string>& excluding,
                     std::function<void(const std::string&)> choose) override;

    // The icon an entry names (a theme name or a file); the generic
    // application icon when it names none or the theme lacks it.
    static QIcon iconNamed(const std::string& spec);

    platform::AppCatalogue& catalogue() { return *m_catalogue; }

private:
    std::unique_ptr<platform::AppCatalogue> m_catalogue;
    std::string m_ownID;
};

} // namespace typlark::app
