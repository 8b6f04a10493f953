// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/sync/ControllerSyncStatus.h"

#include <QObject>

#include <algorithm>

#include "app/sync/CouchAccountForm.h"
#include "app/sync/SyncController.h"
#include "core/AtomicFile.h"
#include "core/SnippetStore.h"

namespace typlark::app {

namespace fs = std::filesystem;

namespace {

SyncStatus::Conflict shown(const SyncController::Conflict& conflict)
{
    SyncStatus::Conflict out{conflict.file, conflict.groupName, conflict.labels, conflict.when, {}};
    for (const auto& pair : conflict.pairs) {
        out.pairs.push_back(
            {pair.current ? std::optional<std::string>(pair.current->content) : std::nullopt, pair.other.content});
    }
    return out;
}

} // namespace

ControllerSyncStatus::ControllerSyncStatus(SyncController& controller, core::SnippetStore& store)
    : m_controller(controller)
    , m_store(store)
{
    m_changed = QObject::connect(&controller, &SyncController::changed, [this] {
        m_failure.reset();
        takeConflicts();
        changed.publish();
    });
    refreshConflicts();
}

ControllerSyncStatus::~ControllerSyncStatus()
{
    QObject::disconnect(m_changed);
}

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

bool ControllerSyncStatus::notReadyNote() const
{
    return m_controller.notReadyNote();
}

QWidget* ControllerSyncStatus::makeCouchForm(QWidget* parent)
{
    return new CouchAccountForm(m_controller, parent);
}

bool ControllerSyncStatus::working() const
{
    return m_controller.working();
}

void ControllerSyncStatus::refreshConflicts()
{
    m_controller.refreshConflicts();
    takeConflicts();
    changed.publish();
}

void ControllerSyncStatus::takeConflicts()
{
    m_conflicts.clear();
    for (const auto& conflict : m_controller.conflicts()) {
        m_conflicts.push_back(shown(conflict));
    }
}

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

core::Result<void, QString> ControllerSyncStatus::retire(const Conflict& conflict)
{
    const fs::path trash = m_store.layout().trashDirectory();
    std::error_code error;
    if (auto made = core::AtomicFile::createFolder(trash); !made) {
        error = std::error_code(made.error().errorNumber(), std::generic_category());
    } else {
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

void ControllerSyncStatus::useSetAside(const Conflict& conflict)
{
    const auto& known = m_controller.conflicts();
    const auto it = std::find_if(known.begin(), known.end(),
                                 [&](const SyncController::Conflict& c) { return c.file == conflict.file; });
    if (it == known.end()) {
        refreshConflicts(); // already resolved elsewhere
        return;
    }
    m_failure.reset();
    m_controller.useSetAside(*it);
}

} // namespace typlark::app
