// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace typlark::app {

// Installed and running applications by application id. Its adapter is the
// Apps pane's.
class AppCatalogue {
public:
    virtual ~AppCatalogue() = default;
    // The application's name; the id itself when it is not installed.
    virtual QString name(const std::string& appID) const = 0;
    // Its icon; a generic application icon when it is not installed.
    virtual QIcon icon(const std::string& appID) const = 0;
    // Lets the user pick a running application (anchored at the widget),
    // leaving out the given ids; calls choose with the pick.
    virtual void pickRunning(QWidget* anchor, const std::vector<std::string>& excluding,
                             std::function<void(const std::string&)> choose) = 0;
};

} // namespace typlark::app
