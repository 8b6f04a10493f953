// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <optional>
#include <vector>

#include "core/SortKey.h"

class QAbstractButton;

namespace typlark::app {

class SortControl;

// The popover of a sort chip: one row per key, the current one checked, and
// a row that flips the direction. It stays open while the user picks; a click
// outside closes it.
class SortPopover : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedWidth = 210;

    explicit SortPopover(SortControl& chip);

    // The key rows in key order, then the direction row.
    const std::vector<QAbstractButton*>& keyRows() const { return m_keyRows; }
    QAbstractButton* directionRow() const { return m_directionRow; }

    const std::optional<core::SortKey>& hovered() const { return m_hovered; }
    bool hoveredDirection() const { return m_hoveredDirection; }
    void hoverKey(core::SortKey key, bool entered);
    void hoverDirection(bool entered);

    SortControl& chip() const { return m_chip; }

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    SortControl& m_chip;
    std::vector<QAbstractButton*> m_keyRows;
    QAbstractButton* m_directionRow = nullptr;
    std::optional<core::SortKey> m_hovered;
    bool m_hoveredDirection = false;
};

} // namespace typlark::app
