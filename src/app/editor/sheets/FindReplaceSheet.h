// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include "app/editor/sheets/FindReplaceState.h"
#include "app/windows/SheetDialog.h"

class QCheckBox;
class QLineEdit;
class QListView;
class QStackedWidget;

namespace typlark::ui {
class Button;
class DeckSelect;
class TokenLabel;
} // namespace typlark::ui

namespace typlark::app {

// The hits of a search as a list, each row ticked or not. Reads the state;
// a tick goes back to it.
class FindReplaceHitModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit FindReplaceHitModel(FindReplaceState& state, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const core::FindReplaceHit& hit(int row) const;
    bool chosen(int row) const;
    // The excerpt of the row's text after replacement.
    QString excerpt(int row) const;
    // The hits changed: the list starts over.
    void reload();

signals:
    void choiceChanged();

private:
    FindReplaceState& m_state;
};

// Draws a hit row: the tick box, the snippet, group, field and count line,
// and two lines of the text after replacement; a hairline between rows.
class FindReplaceHitDelegate : public QStyledItemDelegate {
public:
    static constexpr int rowHeight = 60;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // Where a row's tick box is.
    static QRect boxRect(const QRect& row);
};

// Finds a text or pattern across the library, lists every field that
// matches with its text after the replacement, and replaces the ticked
// ones in one step. "Cancel" or "Done" (Escape) closes; Return does nothing.
class FindReplaceSheet : public SheetDialog {
    Q_OBJECT
public:
    static constexpr int width = 640;

    FindReplaceSheet(SheetServices services, std::function<void()> dismiss, QWidget* editorWindow);

    FindReplaceState& state() { return m_state; }
    QLineEdit* findField() const { return m_find; }
    QLineEdit* replaceField() const { return m_replace; }
    QListView* hitList() const { return m_list; }
    FindReplaceHitModel& hitModel() { return *m_model; }
    ui::Button* replaceButton() const { return m_replaceButton; }
    ui::Button* closeButton() const { return m_close; }
    QString emptyMessage() const;
    QString summary() const;
    QString appliedText() const;
    QString leftAloneText() const;
    QCheckBox* option(const QString& name) const;
    ui::DeckSelect* groupSelect() const { return m_group; }

    void apply();

private:
    void queryChanged();
    void redraw();

    SheetServices m_services;
    FindReplaceState m_state;
    FindReplaceHitModel* m_model;
    QLineEdit* m_find;
    QLineEdit* m_replace;
    QCheckBox* m_caseSensitive;
    QCheckBox* m_regex;
    QCheckBox* m_content;
    QCheckBox* m_labels;
    QCheckBox* m_abbreviations;
    QCheckBox* m_notes;
    ui::DeckSelect* m_group;
    QWidget* m_appliedRow;
    ui::TokenLabel* m_applied;
    ui::TokenLabel* m_leftAlone;
    QStackedWidget* m_hits;
    QListView* m_list;
    ui::TokenLabel* m_empty;
    ui::TokenLabel* m_summary;
    ui::Button* m_close;
    ui::Button* m_replaceButton;
};

} // namespace typlark::app
