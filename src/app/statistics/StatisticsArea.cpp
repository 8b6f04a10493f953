// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatisticsArea.h"

#include "app/AppController.h"
#include "app/common/AppCatalogue.h"
#include "app/statistics/StatisticsWindow.h"
#include "core/FlightRecorder.h"
#include "core/SnippetStore.h"
#include "core/TriggerResolver.h"

namespace typlark::app {

namespace {

class StatisticsArea final : public Area {
public:
    explicit StatisticsArea(AppController& app)
        : m_app(app)
    {
    }

    AreaKind kind() const override { return AreaKind::statistics; }

    void show() override
    {
        if (!m_window) {
            StatisticsWindow::Dependencies d;
            d.records = [this](core::Date since, const RecordVisitor& visit) {
                m_app.recorder().readNewestFirst(std::set{core::FlightKind::expansion}, since, visit);
            };
            d.snippets = [this] { return m_app.store().allSnippets(); };
            d.settings = [this] { return m_app.store().settings(); };
            d.setTypingSpeed = [this](std::int64_t wordsPerMinute) {
                m_app.store().editSettings([wordsPerMinute](core::Settings& s) { s.typingSpeed = wordsPerMinute; });
            };
            // Names and icons from the desktop entries, as the Apps pane
            // shows them; an application not installed shows its id.
            d.appName = [this](const std::string& id) { return m_app.apps().name(id).toStdString(); };
            d.appIcon = [this](const std::string& id) { return m_app.apps().icon(id); };
            d.trigger = [this](const core::Snippet& snippet) {
                const auto group = m_app.store().groupContaining(snippet.id);
                if (!group) {
                    return snippet.abbreviation;
                }
                return core::TriggerResolver(m_app.store().settings()).trigger(snippet, *group);
            };
            d.showEditor = [this](const std::optional<core::Uuid>& id) { m_app.showEditor(id); };
            d.inAppLinks = [this](const QUrl& url) { m_app.handleURL(url.toString()); };
            m_window = std::make_unique<StatisticsWindow>(std::move(d));
            m_settings = m_app.store().changed.subscribe([this](core::StoreChange change) {
                if (change == core::StoreChange::settings && m_window && m_window->isVisible()) {
                    m_window->settingsChanged();
                }
            });
        }
        m_app.present(m_window.get());
        m_app.registerWindow("Statistics", m_window.get());
    }

private:
    AppController& m_app;
    std::unique_ptr<StatisticsWindow> m_window;
    core::Subscription m_settings;
};

} // namespace

std::unique_ptr<Area> makeStatisticsArea(AppController& app)
{
    return std::make_unique<StatisticsArea>(app);
}

} // namespace typlark::app
