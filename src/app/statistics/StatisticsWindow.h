// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/statistics/Statistics.h"
#include "app/windows/EscapableWindow.h"
#include "app/windows/LinkedText.h"
#include "core/Settings.h"
#include "core/Snippet.h"

class QScrollArea;

namespace typlark::ui {
class DeckSegmented;
class TokenLabel;
} // namespace typlark::ui

namespace typlark::app {

class LocaleFormat;
class RetentionNoteRow;

// Statistics: what expansion did over the picked range: four tiles, the
// time saved at the user's typing speed, a bar per day, the most used
// snippets, the applications and the engines, the insertion speed and the
// snippets never used. Closing only hides it; the range survives.
class StatisticsWindow : public EscapableWindow {
    Q_OBJECT
public:
    struct Dependencies {
        // The flight log's expansion records back to `since`, newest first.
        RecordSource records;
        std::function<std::vector<core::Snippet>()> snippets;
        std::function<core::Settings()> settings;
        std::function<void(std::int64_t wordsPerMinute)> setTypingSpeed;
        std::function<std::string(const std::string&)> appName;
        std::function<QIcon(const std::string&)> appIcon;
        // What the user types to fire a snippet.
        std::function<std::string(const core::Snippet&)> trigger;
        std::function<void(const std::optional<core::Uuid>&)> showEditor;
        InAppLinkHandler inAppLinks;
        std::function<core::Date()> now;
    };

    explicit StatisticsWindow(Dependencies dependencies, QWidget* parent = nullptr);
    ~StatisticsWindow() override;

    const Statistics& stats() const { return m_stats; }
    std::int64_t days() const;
    // Reads the log again and redraws every section.
    void rebuild();
    // The settings changed: rebuilds when the covered days changed, else
    // redraws what follows the settings (note, time saved).
    void settingsChanged();
    void setRange(int days);

    // For tests: the time-saved figure and the texts of the sections.
    QString timeSavedText() const;
    std::optional<QString> retentionNote() const;

    // "Per day" or "Per day, last <n> days".
    static QString chartTitle(std::int64_t days);
    // "None yet" at 0 or less, else whole milliseconds and " ms".
    static QString speedValue(double milliseconds);
    static QString timeSaved(std::int64_t inserted, std::int64_t typed, std::int64_t wordsPerMinute);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void fillSections();
    void refreshNote();
    void refreshTimeSaved();
    QWidget* headline(QWidget* parent);
    QWidget* timeSavedPanel(QWidget* parent);
    QWidget* chart(QWidget* parent);
    QWidget* table(const QString& title, const std::vector<Statistics::Row>& rows, bool resolveNames, bool engineWords,
                   QWidget* parent);
    QWidget* speed(QWidget* parent);
    QWidget* unused(QWidget* parent);

    Dependencies m_deps;
    int m_range = 30;
    std::int64_t m_builtDays = 0;
    Statistics m_stats;
    std::shared_ptr<LocaleFormat> m_format;

    ui::DeckSegmented* m_rangePicker = nullptr;
    RetentionNoteRow* m_note = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_sections = nullptr;
    ui::TokenLabel* m_timeSaved = nullptr;
};

} // namespace typlark::app
