// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "ui/DynamicColor.h"

class QVBoxLayout;

namespace typlark::ui {

// A tinted, bordered box around a column of content, as wide as offered.
class Panel : public QWidget {
public:
    Panel(const DynamicColor& tint, int padding, QWidget* parent = nullptr);

    // Adds a row; rows keep their own width at the leading edge unless
    // given another alignment (0 stretches them).
    void addWidget(QWidget* widget, Qt::Alignment alignment = Qt::AlignLeft);
    QVBoxLayout* contentLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DynamicColor m_tint;
    QVBoxLayout* m_layout;
};

} // namespace typlark::ui
