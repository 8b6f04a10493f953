// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/LibraryRow.h"

#include <QFileInfo>
#include <QHBoxLayout>

#include <system_error>

#include "core/SnippetStore.h"
#include "platform/FileManager.h"
#include "ui/Button.h"
#include "ui/PathWell.h"

namespace typlark::app {

LibraryRow::LibraryRow(core::SnippetStore& store, Reveal reveal, InAppLinkHandler links, QWidget* parent)
    : SettingsRow(QStringLiteral("Your snippets"), QString(), true, std::move(links), parent)
    , m_store(store)
    , m_reveal(std::move(reveal))
{
    // The row starts with an empty detail; the refresh at the end of the constructor fills it in.
    setObjectName(QStringLiteral("libraryRow"));
    auto* controls = new QWidget;
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The well shows the store's root followed by "groups", the same folder that reveal scans. It
    // is set once here and is not updated by refresh.
    m_path = new ui::PathWell(QString::fromStdString((store.layout().root() / "groups").string()), controls);
    row->addWidget(m_path, 1);
    auto* show = new ui::Button(QStringLiteral("Show in Files"), ui::SecondaryButtonStyle{170}, controls);
    connect(show, &QAbstractButton::clicked, this, [this] { this->reveal(); });
    row->addWidget(show);
    addControl(controls);
    // The detail follows the groups and the sync mode as they change.
    m_changes = store.changed.subscribe([this](core::StoreChange change) {
        // Every change kind except state triggers a refresh of the detail line.
        if (change != core::StoreChange::state) {
            refresh();
        }
    });
    refresh();
}

void LibraryRow::refresh()
{
    setDetail(detailFor(m_store.groups().size(), m_store.settings().sync));
}

QString LibraryRow::detailFor(std::size_t groups, const core::SyncSettings& sync)
{
    // One group gives "One file per group, 1 group." and three give "One file per group, 3
    // groups.".
    QString text = QStringLiteral("One file per group, %1 group%2.").arg(groups).arg(groups == 1 ? "" : "s");
    using Mode = core::SyncSettings::Mode;
    // Folder mode counts as syncing only when a folder path is set; with an empty path it falls
    // through to the plain backup sentence, as off does. Every other mode is described as CouchDB.
    if (sync.mode == Mode::folder && !sync.folderPath.empty()) {
        text += QStringLiteral(" Also copied to your sync folder, and backed up daily on this computer.");
    } else if (sync.mode != Mode::off && sync.mode != Mode::folder) {
        text += QStringLiteral(" Also kept in step through CouchDB, and backed up daily on this computer.");
    } else {
        text += QStringLiteral(" Backed up daily on this computer.");
    }
    return text;
}

QStringList LibraryRow::revealTargets(const std::filesystem::path& groupsFolder)
{
    QStringList files;
    std::error_code error;
    // The error_code overloads throw nothing: a missing or unreadable folder ends the scan quietly
    // with no files found.
    for (std::filesystem::directory_iterator it(groupsFolder, error), end; !error && it != end; it.increment(error)) {
        // Only an exact ".json" extension matches, so "x.JSON" and "x.json.bak" are left out.
        if (it->path().extension() == ".json") {
            files.append(QString::fromStdString(it->path().string()));
        }
    }
    // With nothing to select, the folder itself is passed, so the file manager still opens at the
    // groups folder.
    if (files.isEmpty()) {
        files.append(QString::fromStdString(groupsFolder.string()));
    }
    return files;
}

void LibraryRow::reveal()
{
    // Without a Reveal callback, the button does nothing.
    if (m_reveal) {
        m_reveal(revealTargets(m_store.layout().root() / "groups"));
    }
}

LibraryRow::Reveal revealWith(platform::FileManager& files)
{
    // The returned callback holds a reference to files, so that file manager must outlive every
    // row given the callback.
    return [&files](const QStringList& paths) {
        std::vector<std::filesystem::path> items;
        for (const QString& path : paths) {
            items.emplace_back(path.toStdString());
        }
        files.showItems(items);
    };
}

} // namespace typlark::app
