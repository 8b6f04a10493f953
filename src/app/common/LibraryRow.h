// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

#include <filesystem>
#include <functional>

#include "app/common/SettingsRow.h"
#include "core/Settings.h"
#include "core/Signal.h"

namespace typlark::core {
class SnippetStore;
}

namespace typlark::ui {
class PathWell;
}

namespace typlark::platform {
class FileManager;
}

namespace typlark::app {

// "Your snippets": where the group files live, how the library is kept
// under the current sync mode, and a button that shows the group files in
// the file manager. Shared by the settings' About page and the welcome
// window's last step; it writes nothing.
class LibraryRow : public SettingsRow {
public:
    using Reveal = std::function<void(const QStringList& paths)>;

    LibraryRow(core::SnippetStore& store, Reveal reveal, InAppLinkHandler links, QWidget* parent = nullptr);

    // Reads the group count and the sync mode again.
    void refresh();
    // Selects the group files (or the folder without any) in the file manager.
    void reveal();

    // "One file per group, <n> group(s)." and how the library is kept.
    static QString detailFor(std::size_t groups, const core::SyncSettings& sync);
    // The group files to select: the groups folder's entries ending exactly
    // in ".json", or the folder itself when none.
    static QStringList revealTargets(const std::filesystem::path& groupsFolder);

private:
    core::SnippetStore& m_store;
    Reveal m_reveal;
    ui::PathWell* m_path;
    core::Subscription m_changes;
};

// Shows the paths selected in the file manager.
LibraryRow::Reveal revealWith(platform::FileManager& files);

} // namespace typlark::app
