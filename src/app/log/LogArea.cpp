// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogArea.h"

#include "app/common/AppCatalogue.h"
#include "app/log/ExpansionLogWindow.h"
#include "core/FlightRecorder.h"
#include "core/SnippetStore.h"

namespace typlark::app {

namespace {

// Holds the context and builds the window lazily. The first show makes it and every later show
// reuses it.
class LogArea final : public Area {
public:
    explicit LogArea(RecordWindowContext context)
        : m_context(std::move(context))
    {
    }

    AreaKind kind() const override { return AreaKind::log; }

    void show() override
    {
        if (!m_window) {
            ExpansionLogWindow::Dependencies d;
            // Reads only expansion-kind flight records, newest first, back to the date the log
            // asks for.
            d.records = [this](core::Date since, const RecordVisitor& visit) {
                m_context.recorder.readNewestFirst(std::set{core::FlightKind::expansion}, since, visit);
            };
            d.settings = [this] { return m_context.store.settings(); };
            // Names from the desktop entries, as the Apps pane shows them;
            // an application not installed (or none) shows its id.
            d.appName = [this](const std::string& id) {
                // An empty id is returned as it is, without a catalogue lookup.
                return id.empty() ? id : m_context.apps().name(id).toStdString();
            };
            d.showEditor = [this](const std::optional<core::Uuid>& id) { m_context.windows.showEditor(id); };
            d.inAppLinks = [this](const QUrl& url) { m_context.windows.handleURL(url.toString()); };
            m_window = std::make_unique<ExpansionLogWindow>(std::move(d));
            // Only a visible window hears settings changes. A hidden one catches up through the
            // reload that runs in its showEvent.
            m_settings = m_context.store.changed.subscribe([this](core::StoreChange change) {
                if (change == core::StoreChange::settings && m_window && m_window->isVisible()) {
                    m_window->settingsChanged();
                }
            });
        }
        m_context.windows.present(m_window.get());
        // The window is presented and then registered under the same name on every show, not just
        // the first.
        m_context.windows.registerWindow("ExpansionLog", m_window.get());
    }

private:
    RecordWindowContext m_context;
    std::unique_ptr<ExpansionLogWindow> m_window;
    // Declared after m_window, so it is destroyed first: members go in reverse order of
    // declaration.
    core::Subscription m_settings;
};

} // namespace

std::unique_ptr<Area> makeLogArea(RecordWindowContext context)
{
    return std::make_unique<LogArea>(std::move(context));
}

} // namespace typlark::app
