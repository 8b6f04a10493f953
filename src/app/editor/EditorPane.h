// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <tuple>

#include "app/editor/SnippetTextView.h"
#include "core/Uuid.h"

class QLabel;
class QLineEdit;
class QStackedLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace typlark::ui {
class Button;
class DeckSelect;
class FirstThatFits;
class TokenLabel;
} // namespace typlark::ui

namespace typlark::app {

class EditorModel;
class SpellChecker;
class TokenPalette;

// The detail pane: the shown snippet's label, abbreviation and group with the
// line that says how it fires; the Expand, Case and Prefix selects; the token
// palette; the content editor; the preview; the footer. Every edit goes to
// the model's draft. A pack's snippet is shown with every control disabled.
// Without a shown snippet it shows the empty state.
class EditorPane : public QWidget {
public:
    EditorPane(EditorModel& model, SpellChecker* spelling, QWidget* parent = nullptr);
    ~EditorPane() override;

    // What tests and the window reach.
    QLineEdit* labelEdit() const { return m_label; }
    QLineEdit* abbreviationEdit() const { return m_abbreviation; }
    QAbstractButton* groupButton() const { return m_groupButton; }
    SnippetTextView* textView() const { return m_text; }
    // The dictionary, once loaded; none until then.
    void setSpelling(SpellChecker* spelling);
    TokenPalette* tokenPalette() const { return m_palette; }
    ui::FirstThatFits* controls() const { return m_controls; }
    QWidget* strip() const { return m_strip; }
    QString triggerLineText() const;
    QString previewText() const;
    QString footerText() const;
    bool showsPlaceholder() const;
    bool showsEmptyState() const;
    QString emptyStateText() const;
    ui::Button* emptyStateButton() const { return m_emptyButton; }
    ui::Button* tagsButton() const { return m_tags; }
    std::vector<ui::DeckSelect*> selects() const;
    QLineEdit* ownPrefixEdit() const;

    // The footer's short date in the user's locale and time zone.
    static QString shortText(std::chrono::system_clock::time_point date);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void refresh();
    void refreshControls();
    void refreshTriggerLine();
    void refreshPreview();
    void refreshFooter();
    QWidget* makeStrip();
    QWidget* makeControlsArrangement(int rows);
    QWidget* makePreview();
    QWidget* makeFooterRow(bool showsLast);
    void swallowEscape(QWidget* widget);

    EditorModel& m_model;
    SpellChecker* m_spelling;
    CaretHandle m_caret;
    QStackedLayout* m_stack = nullptr;
    // Empty state.
    QWidget* m_empty = nullptr;
    ui::TokenLabel* m_emptyText = nullptr;
    ui::Button* m_emptyButton = nullptr;
    // The shown snippet's view, rebuilt for each snippet.
    QWidget* m_view = nullptr;
    std::optional<core::Uuid> m_viewOf;
    QWidget* m_strip = nullptr;
    QLineEdit* m_label = nullptr;
    QLineEdit* m_abbreviation = nullptr;
    QAbstractButton* m_groupButton = nullptr;
    QWidget* m_triggerLine = nullptr;
    QHBoxLayout* m_triggerRow = nullptr;
    QString m_triggerText;
    ui::Button* m_tags = nullptr;
    ui::FirstThatFits* m_controls = nullptr;
    QVBoxLayout* m_controlsHost = nullptr;
    std::tuple<int, int, int, std::string> m_controlsState{-2, -2, -2, {}};
    TokenPalette* m_palette = nullptr;
    SnippetTextView* m_text = nullptr;
    QLabel* m_placeholder = nullptr;
    ui::TokenLabel* m_previewKeys = nullptr;
    ui::TokenLabel* m_previewCount = nullptr;
    ui::TokenLabel* m_previewText = nullptr;
    ui::FirstThatFits* m_footer = nullptr;
    std::vector<QWidget*> m_footerRows;
};

} // namespace typlark::app
