// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>
#include <QKeySequence>
#include <functional>
#include <utility>
#include <vector>

#include "app/menubar/StatusMenuModel.h"
#include "ui/Appearance.h"

namespace typlark::app {

class TrailingMenuRow;

// The status menu as our own popup: header, banners, warning rows, update
// row and commands, every row at one common width.
class StatusMenu : public QFrame {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 280;

    explicit StatusMenu(std::function<void(StatusMenuAction)> perform, QWidget* parent = nullptr);

    // Replaces every row.
    void rebuild(const std::vector<StatusMenuRow>& rows, std::optional<ui::Appearance> appearance);
    // The rows as they are, drawn in another appearance (a switch while the
    // menu is open).
    void recolour(ui::Appearance appearance);
    // The common row width of the last rebuild.
    int commonWidth() const { return m_width; }
    int headerIdealWidth() const { return m_headerIdeal; }
    const std::vector<StatusMenuRow>& rows() const { return m_rows; }

    // The common width: at least 280, and wide enough for every command row
    // and the header's natural width.
    static int commonWidthFor(const std::vector<StatusMenuRow>& rows, int headerIdealWidth);

    // Shows the menu with its top-left corner near `anchor`, kept on screen.
    void popUp(const QPoint& anchor);

signals:
    void aboutToShow();
    // `byPressOutside`: a press off the menu (on the mark, say) closed it.
    void closed(bool byPressOutside);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Tab walks the banners' links; the rows keep the arrow keys.
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void clear();
    void trigger(StatusMenuAction action);
    void moveHighlight(int step);

    std::function<void(StatusMenuAction)> m_perform;
    std::vector<StatusMenuRow> m_rows;
    std::vector<TrailingMenuRow*> m_commandRows;
    // The rows that show key caps, by their combination.
    std::vector<std::pair<QKeySequence, TrailingMenuRow*>> m_keyRows;
    int m_width = minimumWidth;
    int m_headerIdeal = 0;
    bool m_pressedOutside = false;
};

} // namespace typlark::app
