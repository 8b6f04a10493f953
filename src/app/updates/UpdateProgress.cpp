// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateProgress.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/Paint.h"
#include "ui/Palette.h"

namespace typlark::app::updates {

UpdateProgress::UpdateProgress(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Progress"));
    // About 60 repaints a second drive the sweep, but the timer runs only while no fraction is
    // set.
    m_sweep.setInterval(16);
    connect(&m_sweep, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_clock.start();
    // Starts indeterminate, which also starts the timer and sets the accessible description to
    // Working.
    setFraction(std::nullopt);
}

void UpdateProgress::setFraction(std::optional<double> fraction)
{
    if (fraction) {
        // Values out of range are clamped, so 1.3 shows as full and -0.2 as empty.
        fraction = std::clamp(*fraction, 0.0, 1.0);
    }
    m_fraction = fraction;
    setAccessibleDescription(valueText());
    if (m_fraction) {
        m_sweep.stop();
    } else {
        m_sweep.start();
    }
    update();
}

QString UpdateProgress::valueText() const
{
    if (!m_fraction) {
        return QStringLiteral("Working");
    }
    // Truncates rather than rounds, so 0.999 reads 99 percent.
    return QString::number(static_cast<int>(*m_fraction * 100)) + QStringLiteral(" percent");
}

void UpdateProgress::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel outline on whole pixels.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = bounds.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, radius, radius);
    p.fillPath(capsule, ui::tokenColor(*this, ui::Palette::field));
    p.save();
    p.setClipPath(capsule);
    const qreal width = bounds.width();
    QRectF bar;
    if (m_fraction) {
        // The bar is at least 8 pixels wide so that a tiny fraction still shows a rounded stub.
        bar = QRectF(bounds.left(), bounds.top(), std::max(8.0, width * *m_fraction), bounds.height());
    } else {
        // The phase repeats every 1.4 s. The bar is 28% of the width and travels from just off the
        // left edge to just off the right, so on a 200-pixel track it moves from about x -56 to x
        // 200 in each period.
        const qreal r = std::fmod(static_cast<double>(m_clock.elapsed()) / 1000.0, 1.4);
        const qreal w = 0.28 * width;
        bar = QRectF(bounds.left() + (width + w) * (r / 1.4) - w, bounds.top(), w, bounds.height());
    }
    QPainterPath fill;
    fill.addRoundedRect(bar, radius, radius);
    p.fillPath(fill, ui::tokenColor(*this, ui::Palette::accent));
    p.restore();
    p.setPen(QPen(ui::tokenColor(*this, ui::Palette::control), 1));
    p.drawPath(capsule);
}

} // namespace typlark::app::updates
