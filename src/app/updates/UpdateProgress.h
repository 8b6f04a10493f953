// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <optional>

namespace typlark::app::updates {

// A 10-pixel capsule bar: filled to a fraction, or, without one, a short
// bar sweeping across every 1.4 s.
class UpdateProgress : public QWidget {
public:
    explicit UpdateProgress(QWidget* parent = nullptr);

    void setFraction(std::optional<double> fraction);
    std::optional<double> fraction() const { return m_fraction; }
    // "Working", or the whole percent.
    QString valueText() const;

    QSize sizeHint() const override { return {200, 10}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<double> m_fraction;
    QTimer m_sweep;
    QElapsedTimer m_clock;
};

} // namespace typlark::app::updates
