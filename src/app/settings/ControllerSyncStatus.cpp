// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/ControllerSyncStatus.h"

#include <QObject>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/sync/CouchAccountForm.h"
#include "app/sync/SyncController.h"
#include "core/FlightRecorder.h"
#include "core/SnippetStore.h"
#include "sync/ConflictFile.h"

namespace typlark::app {

namespace fs = std::filesystem;

namespace {

// At most 64 MiB: a set-aside file is one group.
constexpr std::uintmax_t largestConflict = 64u << 20;

// Each failure becomes a message: the size check runs before reading, the whole file is read into
// memory, and `parse` with exceptions off returns a discarded value instead of throwing on bad
// JSON.
core::Result<core::SnippetGroup, std::string> readGroup(const fs::path& file)
{
    std::error_code error;
    const auto size = fs::file_size(file, error);
    if (error) {
        return error.message();
    }
    if (size > largestConflict) {
        return std::string("the file is too large");
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) {
        return std::string("the file could not be read");
    }
    const auto json = nlohmann::json::parse(text.str(), nullptr, false);
    if (json.is_discarded()) {
        return std::string("the file is not JSON");
    }
    auto group = core::SnippetGroup::fromJson(json);
    if (!group) {
        return group.error().message();
    }
    return std::move(group).value();
}

// A stamp of any other length gives no date. In the form shown, positions 13 and 16 hold the
// dashes after the hour and the minute; they become colons, and "Z" is appended so `parseIso8601`
// reads the time as UTC.
std::optional<core::Date> stampDate(const std::string& fileName)
{
    auto stamp = sync::ConflictFile::stampOf(fileName);
    if (!stamp || stamp->size() != sync::ConflictFile::stampLength) {
        return std::nullopt;
    }
    // "2024-05-01T12-34-56" in UTC.
    (*stamp)[13] = ':';
    (*stamp)[16] = ':';
    return core::parseIso8601(*stamp + "Z");
}

} // namespace

// Every controller change drops this object's own failure message and rescans the conflicts; the
// initial scan fills the list before the first change.
ControllerSyncStatus::ControllerSyncStatus(SyncController& controller, core::SnippetStore& store,
                                           core::FlightRecorder& recorder, std::function<void()> rebuildMatcher)
    : m_controller(controller)
    , m_store(store)
    , m_recorder(recorder)
    , m_rebuildMatcher(std::move(rebuildMatcher))
{
    m_changed = QObject::connect(&controller, &SyncController::changed, [this] {
        m_failure.reset();
        refreshConflicts();
    });
    refreshConflicts();
}

// The connection's lambda captures `this`, so it is cut before this object goes even if the
// controller lives on.
ControllerSyncStatus::~ControllerSyncStatus()
{
    QObject::disconnect(m_changed);
}

// A local failure from adopting or retiring a conflict takes precedence over the controller's
// state and carries its message.
SyncStatus::State ControllerSyncStatus::state() const
{
    if (m_failure) {
        return {Kind::failed, m_failure->toStdString()};
    }
    const SyncController::State& s = m_controller.state();
    switch (s.kind) {
    case SyncController::State::Kind::off:
        return {Kind::off, {}};
    case SyncController::State::Kind::starting:
        return {Kind::starting, {}};
    case SyncController::State::Kind::running:
        return {Kind::running, s.text};
    case SyncController::State::Kind::failed:
        return {Kind::failed, s.text};
    }
    return {};
}

bool ControllerSyncStatus::couchReady() const
{
    return !m_store.settings().sync.couchServer.empty();
}

QWidget* ControllerSyncStatus::makeCouchForm(QWidget* parent)
{
    return new CouchAccountForm(m_controller, parent);
}

bool ControllerSyncStatus::working() const
{
    return m_controller.working();
}

// Files that cannot be read are skipped. The group name comes from the local store when it has
// that group, and each pair holds the local content (none when the snippet is missing locally)
// next to the set-aside content.
void ControllerSyncStatus::refreshConflicts()
{
    std::vector<Conflict> found;
    for (const fs::path& file : sync::ConflictFile::list(m_controller.conflictsDirectory())) {
        auto group = readGroup(file);
        if (!group) {
            continue;
        }
        Conflict conflict;
        conflict.file = file;
        const auto own = m_store.group(group.value().id);
        conflict.groupName = own ? own->name : group.value().name;
        conflict.when = stampDate(file.filename().string());
        for (const core::Snippet& snippet : group.value().snippets) {
            conflict.labels.push_back(snippet.label.empty() ? snippet.abbreviation : snippet.label);
            const auto current = m_store.snippet(snippet.id);
            conflict.pairs.push_back(
                {current ? std::optional<std::string>(current->content) : std::nullopt, snippet.content});
        }
        found.push_back(std::move(conflict));
    }
    // Newest first; a file without a date counts as the oldest.
    std::stable_sort(found.begin(), found.end(), [](const Conflict& a, const Conflict& b) {
        return a.when.value_or(core::distantPast()) > b.when.value_or(core::distantPast());
    });
    // The list is replaced only when it differs, but `changed` is published either way.
    if (found != m_conflicts) {
        m_conflicts = std::move(found);
    }
    changed.publish();
}

// Clears the local failure so the new mode's state shows.
void ControllerSyncStatus::setMode(core::SyncSettings::Mode mode)
{
    m_failure.reset();
    m_controller.setMode(mode);
}

void ControllerSyncStatus::choose(const fs::path& folder)
{
    m_failure.reset();
    m_controller.choose(folder);
}

void ControllerSyncStatus::syncNow()
{
    m_controller.syncNow();
}

// The file is moved into the store's trash directory. Both the failure and the success path
// rescan, so the list matches the disk either way.
core::Result<void, QString> ControllerSyncStatus::retire(const Conflict& conflict)
{
    const fs::path trash = m_store.layout().trashDirectory();
    std::error_code error;
    fs::create_directories(trash, error);
    if (!error) {
        fs::rename(conflict.file, trash / conflict.file.filename(), error);
    }
    if (error) {
        refreshConflicts();
        return QStringLiteral("The set-aside file could not be moved to the trash: %1.")
            .arg(QString::fromStdString(error.message()));
    }
    refreshConflicts();
    return {};
}

// The set-aside group is merged by snippet id: missing snippets are appended, differing ones
// replaced, and local snippets absent from the file are kept. A group missing locally is added
// whole. The matcher is rebuilt before the file is retired, and the log line is written even when
// retiring fails; that failure surfaces through `m_failure`.
void ControllerSyncStatus::useSetAside(const Conflict& conflict)
{
    auto group = readGroup(conflict.file);
    if (!group) {
        m_failure = QStringLiteral("Could not use that version: %1. It is still kept.")
                        .arg(QString::fromStdString(group.error()));
        m_recorder.error("adopt conflict", group.error());
        changed.publish();
        return;
    }
    const core::SnippetGroup& setAside = group.value();
    if (auto own = m_store.group(setAside.id)) {
        for (const core::Snippet& snippet : setAside.snippets) {
            auto it = std::find_if(own->snippets.begin(), own->snippets.end(),
                                   [&](const core::Snippet& s) { return s.id == snippet.id; });
            if (it == own->snippets.end()) {
                own->snippets.push_back(snippet);
            } else if (!(*it == snippet)) {
                *it = snippet;
            }
        }
        m_store.update(*own);
    } else {
        m_store.add(setAside);
    }
    if (m_rebuildMatcher) {
        m_rebuildMatcher();
    }
    const auto retired = retire(conflict);
    m_recorder.record(core::FlightKind::store, "used the set-aside version in " + conflict.file.filename().string());
    if (!retired) {
        m_failure = retired.error();
        changed.publish();
    }
}

} // namespace typlark::app
