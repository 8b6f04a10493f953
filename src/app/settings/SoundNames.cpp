// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/SoundNames.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace typlark::app {

// The set drops a name found in several folders and sorts the result. For example, "bell.oga" in
// both /usr/share and /usr/local/share yields one "bell". "a.b.oga" gives "a.b", and "x.OGA" is
// skipped.
std::vector<std::string> soundThemeNames(const QStringList& dataFolders)
{
    std::set<std::string> names; // std::string compares bytes: UTF-8 keeps code point order
    for (const QString& folder : dataFolders) {
        const QDir dir(folder + QStringLiteral("/sounds/freedesktop/stereo"));
        for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
            if (entry.suffix() == QStringLiteral("oga") && !entry.completeBaseName().isEmpty()) {
                names.insert(entry.completeBaseName().toStdString());
            }
        }
    }
    return {names.begin(), names.end()};
}

QStringList systemDataFolders()
{
    // An empty variable counts as unset. A value of only colons splits to an empty list and also
    // falls back to the two default folders.
    const char* value = std::getenv("XDG_DATA_DIRS");
    QStringList folders;
    if (value && *value) {
        folders = QString::fromLocal8Bit(value).split(u':', Qt::SkipEmptyParts);
    }
    if (folders.isEmpty()) {
        folders = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    }
    return folders;
}

} // namespace typlark::app
