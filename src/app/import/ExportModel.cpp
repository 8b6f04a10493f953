// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/import/ExportModel.h"

#include <QLocale>
#include <QString>

#include "core/FlightRecorder.h"
#include "core/SnippetStore.h"

namespace typlark::app {

// Every group in the library starts ticked, so a sheet left untouched exports the whole library.
// Groups added to the store later start unticked.
ExportModel::ExportModel(ExportServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    for (const auto& group : m_services.store->orderedGroups()) {
        m_groupIDs.insert(group.id);
    }
    // Only group changes matter here. The sheet redraws on changed(), so a group deleted elsewhere
    // drops out of chosen() right away even though its id stays in m_groupIDs.
    m_storeWatch = m_services.store->changed.subscribe([this](core::StoreChange change) {
        if (change == core::StoreChange::groups) {
            emit changed();
        }
    });
}

ExportModel::~ExportModel() = default;

void ExportModel::setFormat(Format format)
{
    if (m_format != format) {
        m_format = format;
        emit changed();
    }
}

void ExportModel::setTicked(const core::Uuid& group, bool ticked)
{
    // insert() reports whether the id was new, and erase() reports how many ids it removed.
    // Ticking an already ticked group, or unticking an unticked one, emits nothing and causes no
    // redraw.
    const bool changedNow = ticked ? m_groupIDs.insert(group).second : m_groupIDs.erase(group) > 0;
    if (changedNow) {
        emit changed();
    }
}

std::vector<core::SnippetGroup> ExportModel::orderedGroups() const
{
    // As the editor's sidebar lists them: the library's order under the
    // sort the user chose for the groups.
    const core::SnippetStore& store = *m_services.store;
    // Pointers let the sort reorder the groups without copying them, and order() answers positions
    // into `ordered`. For example, with ordered = [store 2, store 0, store 1] and order() giving
    // [1, 0, 2], the result is store 0, store 2, store 1.
    std::vector<const core::SnippetGroup*> ordered;
    for (const std::size_t i : store.orderedGroupIndices()) {
        ordered.push_back(&store.groups()[i]);
    }
    std::vector<core::SnippetGroup> groups;
    groups.reserve(ordered.size());
    for (const std::size_t i : store.settings().sortFor(core::SortColumn::groups).order(ordered)) {
        groups.push_back(*ordered[i]);
    }
    return groups;
}

std::vector<core::SnippetGroup> ExportModel::chosen() const
{
    std::vector<core::SnippetGroup> groups;
    // orderedGroups() returns fresh copies, so each chosen group can be moved out.
    for (auto& group : orderedGroups()) {
        if (m_groupIDs.contains(group.id)) {
            groups.push_back(std::move(group));
        }
    }
    return groups;
}

// Counted again from chosen() on each call, so it follows ticks and store changes without any
// cached total.
int ExportModel::snippetCount() const
{
    int count = 0;
    for (const auto& group : chosen()) {
        count += static_cast<int>(group.snippets.size());
    }
    return count;
}

QString ExportModel::total(int count)
{
    // One gets its own wording. Any other count uses the locale's digit grouping: 0 gives "0
    // snippets", and 1234 gives "1,234 snippets" in an English locale.
    return count == 1 ? QStringLiteral("1 snippet") : QLocale().toString(count) + QStringLiteral(" snippets");
}

void ExportModel::run()
{
    // Without a chooser, run() does nothing.
    if (!m_services.chooseDestination) {
        return;
    }
    const std::string proposed = "Typlark snippets." + std::string(importers::Exporter::fileExtension(m_format));
    // The chooser answers later. If the model is gone by then, the token is no longer alive and
    // nothing is written; a cancelled chooser answers no path.
    const auto alive = m_guard.token();
    m_services.chooseDestination(m_window, proposed, [this, alive](std::optional<std::filesystem::path> file) {
        if (alive.alive() && file) {
            write(*file);
        }
    });
}

void ExportModel::write(const std::filesystem::path& file)
{
    // Counted from the same chosen groups that are written below, so the note matches the file.
    const int count = snippetCount();
    auto fail = [&](const std::string& description) {
        m_note = "Could not write it: " + description;
        m_noteIsFailure = true;
        m_services.recorder->error("export", description);
        emit changed();
    };
    // The store is flushed before its groups are read. A flush failure stops the export with the
    // flush's own message.
    if (auto flushed = m_services.store->flush(); !flushed) {
        fail(flushed.error().message());
        return;
    }
    // An injected clock takes precedence over the current date.
    const auto now = m_services.now ? m_services.now() : core::currentDate();
    if (auto written = importers::Exporter::write(chosen(), m_format, file, now); !written) {
        fail(written.error().message());
        return;
    }
    // The note names only the file, not its folder.
    const QString name = QString::fromStdString(file.filename().string());
    m_note = (count == 1 ? QStringLiteral("Wrote 1 snippet to %1.").arg(name)
                         : QStringLiteral("Wrote %1 snippets to %2.").arg(QLocale().toString(count), name))
                 .toStdString();
    m_noteIsFailure = false;
    // m_wrote turns the sheet's Cancel button into Done.
    m_wrote = true;
    m_services.recorder->record(core::FlightKind::store,
                                "exported " + std::to_string(count) + " snippets as "
                                    + std::string(importers::Exporter::word(m_format)));
    emit changed();
    // The file is revealed only after a write that succeeded.
    if (m_services.reveal) {
        m_services.reveal(file);
    }
}

} // namespace typlark::app
