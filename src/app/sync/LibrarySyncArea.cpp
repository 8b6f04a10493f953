// SPDX-License-Identifier: GPL-3.0-or-later
// The store first: its signal type has a member Qt's keywords would hide.
#include "core/SnippetStore.h"

#include "app/sync/LibrarySyncArea.h"

#include <algorithm>

#include "app/expansion/ExpansionController.h"
#include "app/sync/ControllerSyncStatus.h"
#include "app/sync/SyncController.h"
#include "platform/Keychain.h"

namespace typlark::app {

std::unique_ptr<SyncStatus> LibrarySyncArea::makeStatus()
{
    if (!m_controller) {
        return nullptr;
    }
    return std::make_unique<ControllerSyncStatus>(*m_controller, m_context.store);
}

std::unique_ptr<Area> makeSyncArea(SyncContext context)
{
    return std::make_unique<LibrarySyncArea>(std::move(context));
}

LibrarySyncArea::LibrarySyncArea(SyncContext context)
    : m_context(std::move(context))
    , m_scripts(m_context.defaults)
{
}

LibrarySyncArea::~LibrarySyncArea() = default;

void LibrarySyncArea::start(std::string_view step)
{
    if (step != "sync" || m_controller) {
        return;
    }
    SyncController::Dependencies deps{m_context.store,
                                      m_context.recorder,
                                      m_context.scheduler,
                                      m_context.clock,
                                      m_context.sampleLibrary,
                                      [this] {
                                          if (auto* expansion = m_context.expansion()) {
                                              expansion->rebuildMatcher();
                                          }
                                      },
                                      [this](const std::vector<core::Snippet>& snippets) {
                                          for (const auto& snippet : snippets) {
                                              m_scripts.hold(snippet);
                                          }
                                      },
                                      {}};
    m_controller = std::make_unique<SyncController>(std::move(deps));
    // The CouchDB password; the keyring is asked only when sync needs it.
    m_keychain = m_context.keychain();
    m_controller->setKeychain(m_keychain.get());
    QObject::connect(m_controller.get(), &SyncController::changed, m_controller.get(),
                     [this] { m_context.refreshMenuBar(); });
    m_network = m_context.networkMonitor();
    m_network->changed = [this] { m_controller->networkChanged(); };
    m_controller->apply();
}

void LibrarySyncArea::quit()
{
    if (m_controller) {
        m_controller->stop();
    }
}

void LibrarySyncArea::show()
{
    m_context.showSyncSettings();
}

void LibrarySyncArea::saved(const GroupIDs& ids)
{
    if (m_controller && m_controller->active()) {
        m_controller->active()->localSaved(ids);
    }
}

void LibrarySyncArea::removed(const GroupIDs& ids)
{
    if (m_controller && m_controller->active()) {
        m_controller->active()->localRemoved(ids);
    }
}

void LibrarySyncArea::restored(const GroupIDs& before, const GroupIDs& after)
{
    if (!m_controller) {
        return;
    }
    if (auto* engine = m_controller->active()) {
        GroupIDs gone;
        for (const auto& id : before) {
            if (std::find(after.begin(), after.end(), id) == after.end()) {
                gone.push_back(id);
            }
        }
        engine->localSaved(after);
        if (!gone.empty()) {
            engine->localRemoved(gone);
        }
    }
    m_controller->apply();
}

std::optional<std::string> LibrarySyncArea::heldScript(const core::Snippet& snippet) const
{
    if (m_scripts.isHeld(snippet)) {
        return std::string(ScriptAllowance::heldSentence);
    }
    return std::nullopt;
}

void LibrarySyncArea::seen(const core::Uuid& snippetID)
{
    if (const auto snippet = m_context.store.snippet(snippetID)) {
        m_scripts.allow(*snippet);
    }
}

bool LibrarySyncArea::modeOff() const
{
    return m_context.store.settings().sync.mode == core::SyncSettings::Mode::off;
}

std::size_t LibrarySyncArea::setAsideCount() const
{
    return m_controller ? m_controller->setAsideCount() : 0;
}

std::optional<std::string> LibrarySyncArea::failedMessage() const
{
    if (m_controller && m_controller->state().kind == SyncController::State::Kind::failed) {
        return m_controller->state().text;
    }
    return std::nullopt;
}

} // namespace typlark::app
