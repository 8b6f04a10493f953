// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <optional>

#include "platform/FileChooser.h"

class QFileDialog;
class QWidget;

// Every open and save chooser of the application: the desktop's own
// (platform::FileChooser, the portal's) when it has one, else Qt's, wide
// enough that its columns show whole. Both are answered later.
namespace typlark::app::fileDialogs {

using Answer = std::function<void(std::optional<std::filesystem::path>)>;

// What only Qt's chooser can do.
struct OwnChooser {
    QString objectName;
    // A line under the chooser.
    QString note;
    // Places added to its side bar.
    QList<QUrl> places;
    // A folder taken as a whole: Open accepts it instead of entering it.
    std::function<bool(const std::filesystem::path&)> takesFolder;
};

// Asks `chooser` (none: Qt's at once), in front of `parent`'s window. While
// one is open over a window, a second asked for it is answered with none.
// Nothing is answered once `parent` is gone.
void choose(platform::FileChooser* chooser, QWidget* parent, platform::FileRequest request, OwnChooser own,
            Answer answer);

// Qt's chooser, window-modal on `parent`, already shown.
QFileDialog* showOwn(QWidget* parent, const platform::FileRequest& request, const OwnChooser& own, Answer answer);

} // namespace typlark::app::fileDialogs
