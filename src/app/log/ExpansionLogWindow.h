// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/log/ExpansionLog.h"
#include "app/windows/EscapableWindow.h"
#include "app/windows/LinkedText.h"
#include "core/Settings.h"
#include "core/Uuid.h"

class QCheckBox;
class QLineEdit;
class QStackedWidget;

namespace typlark::ui {
class DeckSegmented;
class TokenLabel;
} // namespace typlark::ui

namespace typlark::app {

class FlushIconButton;
class LocaleFormat;
class LogListView;
class RetentionNoteRow;
class UtilityEmptyState;

// The Expansion Log: what expanded, where, how, and what did not and why,
// day by day over the picked range. Closing only hides it, so the range
// and the filter survive until it is shown again.
class ExpansionLogWindow : public EscapableWindow {
    Q_OBJECT
public:
    struct Dependencies {
        // The flight log's expansion records back to `since`, newest first.
        RecordSource records;
        std::function<core::Settings()> settings;
        ExpansionLog::AppNamer appName;
        std::function<void(const std::optional<core::Uuid>&)> showEditor;
        InAppLinkHandler inAppLinks;
        std::function<core::Date()> now;
    };

    explicit ExpansionLogWindow(Dependencies dependencies, QWidget* parent = nullptr);
    ~ExpansionLogWindow() override;

    const ExpansionLog& model() const { return m_log; }
    // Reads the log again (the reload button, each showing, a new range).
    void reload();
    // The settings changed: reloads when the covered days changed, and
    // redraws the note and the empty state.
    void settingsChanged();

    void setRange(int days);
    void setSearch(const QString& text);
    void setShowSkipped(bool show);

    QString countText() const;
    // The empty state's title, or empty while the list shows.
    QString emptyTitle() const;
    std::optional<QString> retentionNote() const;
    LogListView* list() const { return m_list; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void refresh();
    void refreshNote();
    QWidget* howToFill() const;

    Dependencies m_deps;
    ExpansionLog m_log;
    std::int64_t m_loadedDays = 0;
    std::shared_ptr<LocaleFormat> m_format;

    ui::DeckSegmented* m_range = nullptr;
    RetentionNoteRow* m_note = nullptr;
    QLineEdit* m_search = nullptr;
    QWidget* m_clear = nullptr;
    QCheckBox* m_showSkipped = nullptr;
    ui::TokenLabel* m_count = nullptr;
    QStackedWidget* m_stack = nullptr;
    LogListView* m_list = nullptr;
    UtilityEmptyState* m_empty = nullptr;
};

} // namespace typlark::app
