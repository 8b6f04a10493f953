// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogArea.h"

#include "app/AppController.h"
#include "app/common/AppCatalogue.h"
#include "app/log/ExpansionLogWindow.h"
#include "core/FlightRecorder.h"
#include "core/SnippetStore.h"

namespace typlark::app {

namespace {

class LogArea final : public Area {
public:
    explicit LogArea(AppController& app)
        : m_app(app)
    {
    }

    AreaKind kind() const override { return AreaKind::log; }

    void show() override
    {
        if (!m_window) {
            ExpansionLogWindow::Dependencies d;
            d.records = [this](core::Date since, const RecordVisitor& visit) {
                m_app.recorder().readNewestFirst(std::set{core::FlightKind::expansion}, since, visit);
            };
            d.settings = [this] { return m_app.store().settings(); };
            // Names from the desktop entries, as the Apps pane shows them;
            // an application not installed (or none) shows its id.
            d.appName = [this](const std::string& id) { return id.empty() ? id : m_app.apps().name(id).toStdString(); };
            d.showEditor = [this](const std::optional<core::Uuid>& id) { m_app.showEditor(id); };
            d.inAppLinks = [this](const QUrl& url) { m_app.handleURL(url.toString()); };
            m_window = std::make_unique<ExpansionLogWindow>(std::move(d));
            m_settings = m_app.store().changed.subscribe([this](core::StoreChange change) {
                if (change == core::StoreChange::settings && m_window && m_window->isVisible()) {
                    m_window->settingsChanged();
                }
            });
        }
        m_app.present(m_window.get());
        m_app.registerWindow("ExpansionLog", m_window.get());
    }

private:
    AppController& m_app;
    std::unique_ptr<ExpansionLogWindow> m_window;
    core::Subscription m_settings;
};

} // namespace

std::unique_ptr<Area> makeLogArea(AppController& app)
{
    return std::make_unique<LogArea>(app);
}

} // namespace typlark::app
