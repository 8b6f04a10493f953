// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/editor/sheets/ConflictSheetTexts.h"
#include "app/editor/sheets/SheetServices.h"
#include "app/windows/SheetDialog.h"

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace typlark::ui {
class TokenLabel;
}

namespace typlark::app {

namespace sheets {
class SymbolMark;
}

// The trigger conflicts of the library, one card per cluster, each member
// with "Show" and the fix its cluster allows. Fixes leave the sheet open and
// the settled cards go; "Done" and Escape close, Return does nothing.
class IssuesSheet : public SheetDialog {
    Q_OBJECT
public:
    static constexpr int width = 660;

    IssuesSheet(SheetServices services, std::function<void()> dismiss, QWidget* editorWindow);

    // min(560, editor height − 48); 560 without an editor window.
    static int heightFor(std::optional<int> editorHeight);

    QString summary() const;
    int cardCount() const;
    bool showsEmptyState() const;

    // Reads the clusters again (queued after each change of the library).
    void refresh();

private:
    QWidget* card(const matcher::ConflictCluster& cluster);
    QWidget* memberRow(const ConflictMemberRow& row, const matcher::ConflictCluster& cluster, QWidget* parent);

    SheetServices m_services;
    sheets::SymbolMark* m_mark = nullptr;
    QWidget* m_header;
    ui::TokenLabel* m_summary;
    QStackedWidget* m_body;
    QWidget* m_cards;
    QVBoxLayout* m_cardsLayout;
    ui::TokenLabel* m_note;
    int m_cardCount = 0;
    bool m_refreshQueued = false;
};

} // namespace typlark::app
