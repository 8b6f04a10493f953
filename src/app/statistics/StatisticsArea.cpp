// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatisticsArea.h"

#include "app/common/AppCatalogue.h"
#include "app/statistics/StatisticsWindow.h"
#include "core/FlightRecorder.h"
#include "core/SnippetStore.h"
#include "core/TriggerResolver.h"

namespace typlark::app {

namespace {

// Holds the Statistics window, built on the first show() and kept afterwards, together with a
// subscription to store changes for as long as the area lives.
class StatisticsArea final : public Area {
public:
    explicit StatisticsArea(RecordWindowContext context)
        : m_context(std::move(context))
    {
    }

    AreaKind kind() const override { return AreaKind::statistics; }

    void show() override
    {
        // Dependencies are wired only once. Later show() calls just present the same window, so
        // its chosen range carries over.
        if (!m_window) {
            StatisticsWindow::Dependencies d;
            // Reads only expansion records, from since on, newest first. Statistics::build settles
            // equal-time labels on the record that comes first in this order.
            d.records = [this](core::Date since, const RecordVisitor& visit) {
                m_context.recorder.readNewestFirst(std::set{core::FlightKind::expansion}, since, visit);
            };
            // Snippets and settings are fetched on each call, so every rebuild sees the store as
            // it is at that moment.
            d.snippets = [this] { return m_context.store.allSnippets(); };
            d.settings = [this] { return m_context.store.settings(); };
            d.setTypingSpeed = [this](std::int64_t wordsPerMinute) {
                // Changes only typingSpeed and leaves the other settings as they are.
                m_context.store.editSettings([wordsPerMinute](core::Settings& s) { s.typingSpeed = wordsPerMinute; });
            };
            // Names and icons from the desktop entries, as the Apps pane
            // shows them; an application not installed shows its id.
            d.appName = [this](const std::string& id) { return m_context.apps().name(id).toStdString(); };
            d.appIcon = [this](const std::string& id) { return m_context.apps().icon(id); };
            // A snippet that is in no group shows its bare abbreviation. Otherwise the resolver
            // works out the trigger from the snippet, its group and the current settings.
            d.trigger = [this](const core::Snippet& snippet) {
                const auto group = m_context.store.groupContaining(snippet.id);
                if (!group) {
                    return snippet.abbreviation;
                }
                return core::TriggerResolver(m_context.store.settings()).trigger(snippet, *group);
            };
            d.showEditor = [this](const std::optional<core::Uuid>& id) { m_context.windows.showEditor(id); };
            d.inAppLinks = [this](const QUrl& url) { m_context.windows.handleURL(url.toString()); };
            m_window = std::make_unique<StatisticsWindow>(std::move(d));
            // Settings changes reach the window only while it is visible. A hidden window catches
            // up when shown, because its showEvent rebuilds.
            m_settings = m_context.store.changed.subscribe([this](core::StoreChange change) {
                if (change == core::StoreChange::settings && m_window && m_window->isVisible()) {
                    m_window->settingsChanged();
                }
            });
        }
        m_context.windows.present(m_window.get());
        m_context.windows.registerWindow("Statistics", m_window.get());
    }

private:
    RecordWindowContext m_context;
    std::unique_ptr<StatisticsWindow> m_window;
    // Declared after m_window, so it is destroyed first: the callback is detached before the
    // window it uses is deleted.
    core::Subscription m_settings;
};

} // namespace

std::unique_ptr<Area> makeStatisticsArea(RecordWindowContext context)
{
    return std::make_unique<StatisticsArea>(std::move(context));
}

} // namespace typlark::app
