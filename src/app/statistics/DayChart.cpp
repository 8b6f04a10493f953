// SPDX-License-Identifier: GPL-3.0-or-later
#include "DayChart.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "app/common/LocalDays.h"
#include "app/common/LocaleFormat.h"
#include "ui/Paint.h"
#include "ui/Palette.h"

namespace typlark::app {

namespace {
// kGap is the number of pixels between neighbouring bars. kStub is the least height a bar gets, so
// a day with no expansions still shows.
constexpr qreal kGap = 2;
constexpr qreal kStub = 3;
} // namespace

std::vector<DayChart::Bar> DayChart::bars(const std::map<core::Date, std::int64_t>& counts, std::int64_t days,
                                          core::Date now, const LocaleFormat& format)
{
    // A negative day count gives no bars, and anything above maxBars is capped at 60.
    const int n = static_cast<int>(std::clamp<std::int64_t>(days, 0, maxBars));
    // Starting at 1 keeps the height division below from dividing by zero when counts is empty or
    // every count is 0.
    std::int64_t peak = 1;
    // The peak covers every entry in counts, including days older than the drawn bars. A busy day
    // outside the drawn window therefore makes the shown bars shorter.
    for (const auto& [day, count] : counts) {
        peak = std::max(peak, count);
    }
    const core::Date today = LocalDays::startOfDay(now);
    std::vector<Bar> out;
    // i counts down, so bars run oldest first, left to right, and today comes last at i = 0. For
    // example, n = 3 gives today−2, today−1, today.
    for (int i = n - 1; i >= 0; --i) {
        Bar bar;
        bar.day = LocalDays::addDays(today, -i);
        const auto found = counts.find(bar.day);
        bar.count = found == counts.end() ? 0 : found->second;
        // Scales each count against the peak: 5 of a peak of 10 gives 42 px of the 84, and a count
        // of 0 gives the 3 px stub.
        bar.height = std::max(static_cast<double>(bar.count) * rowHeight / static_cast<double>(peak), kStub);
        bar.tooltip = QString::fromStdString(format.monthDay(bar.day) + ": " + std::to_string(bar.count));
        out.push_back(bar);
    }
    return out;
}

DayChart::DayChart(std::vector<Bar> bars, QWidget* parent)
    : QWidget(parent)
    , m_bars(std::move(bars))
{
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QRectF DayChart::barRect(int index) const
{
    const int n = static_cast<int>(m_bars.size());
    // Shares the width, less the n−1 gaps, evenly. For example, 300 px and 10 bars give (300 − 18)
    // / 10 = 28.2 px each. The width is clamped at 0 when the gaps alone are wider than the
    // widget.
    const qreal width = std::max<qreal>(0, (this->width() - kGap * (n - 1)) / n);
    const auto& bar = m_bars[static_cast<std::size_t>(index)];
    // Bars stand on the bottom edge: the top is the row height minus the bar's height.
    return {index * (width + kGap), rowHeight - bar.height, width, bar.height};
}

int DayChart::barAt(const QPoint& point) const
{
    for (int i = 0; i < static_cast<int>(m_bars.size()); ++i) {
        const QRectF r = barRect(i);
        // Each bar's hit area runs on through the gap to its right. A point between two bars
        // therefore belongs to the left one, and no x inside the bars' span misses.
        if (point.x() >= r.left() && point.x() < r.right() + kGap) {
            return i;
        }
    }
    return -1;
}

bool DayChart::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int i = barAt(help->pos());
        if (i >= 0) {
            QToolTip::showText(help->globalPos(), m_bars[static_cast<std::size_t>(i)].tooltip, this);
        } else {
            QToolTip::hideText();
        }
        // The tooltip event is reported handled whether or not a bar was hit, so the base class
        // never shows a tooltip of its own here.
        return true;
    }
    return QWidget::event(event);
}

void DayChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = ui::tokenColor(*this, ui::Palette::accent);
    const QColor field = ui::tokenColor(*this, ui::Palette::field);
    for (int i = 0; i < static_cast<int>(m_bars.size()); ++i) {
        // Days with expansions are drawn in the accent colour, and the zero-count stubs in the
        // field colour.
        ui::fillRounded(p, barRect(i), 2, m_bars[static_cast<std::size_t>(i)].count > 0 ? accent : field);
    }
}

} // namespace typlark::app
