// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <functional>

#include "app/palette/PaletteSearch.h"

namespace typlark::app {

// One result of the palette: quick-pick caps, label and preview, trigger,
// group chip. A click picks it.
class PaletteRow : public QWidget {
public:
    static constexpr int rowHeight = 48;

    PaletteRow(PaletteHit hit, std::size_t index, bool selected, QWidget* parent = nullptr);

    std::function<void(std::size_t index)> onPick;
    const PaletteHit& hit() const { return m_hit; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    // "Ctrl+1" … "Ctrl+9" for the first nine rows, empty after.
    QString quickPick() const;

    QSize sizeHint() const override { return {588, rowHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    PaletteHit m_hit;
    std::size_t m_index;
    bool m_selected;
};

} // namespace typlark::app
