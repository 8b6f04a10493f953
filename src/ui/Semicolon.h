// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "ui/DynamicColor.h"

namespace typlark::ui {

// The brand mark: a round dot above a comma, fitted and centred in the
// space offered, drawn at opacity `weight`.
class Semicolon : public QWidget {
public:
    Semicolon(qreal weight, const DynamicColor& color, QWidget* parent = nullptr);

    void setColor(const DynamicColor& color);

    // The design's 350 × 960 box fitted into rect: scale and offsets.
    struct Fit {
        qreal scale;
        qreal dx;
        qreal dy;
    };
    static Fit fit(const QRectF& rect);
    static void paint(QPainter& painter, const QRectF& rect, const QColor& color, qreal weight = 1.0);

    QSize sizeHint() const override { return {5, 13}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_weight;
    DynamicColor m_color;
};

} // namespace typlark::ui
