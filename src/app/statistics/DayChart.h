// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <cstdint>
#include <map>
#include <vector>

#include "core/Date.h"

namespace typlark::app {

class LocaleFormat;

// The per-day bar chart: one bar per day up to today, the days without
// expansions as 3-pixel stubs, each bar with its own tooltip.
class DayChart : public QWidget {
public:
    struct Bar {
        core::Date day{};
        std::int64_t count = 0;
        double height = 0; // pixels, of the 84-pixel row
        QString tooltip;
    };

    static constexpr int rowHeight = 84;
    static constexpr int maxBars = 60;

    // min(days, 60) bars ending today; the peak is the highest count of all
    // `counts` (the whole range), at least 1.
    static std::vector<Bar> bars(const std::map<core::Date, std::int64_t>& counts, std::int64_t days, core::Date now,
                                 const LocaleFormat& format);

    DayChart(std::vector<Bar> bars, QWidget* parent = nullptr);
    const std::vector<Bar>& barList() const { return m_bars; }
    // The bar under a point, or -1.
    int barAt(const QPoint& point) const;
    QSize sizeHint() const override { return {300, rowHeight}; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF barRect(int index) const;
    std::vector<Bar> m_bars;
};

} // namespace typlark::app
