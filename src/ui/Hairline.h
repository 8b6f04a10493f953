// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

namespace typlark::ui {

// A one-pixel divider, horizontal unless vertical; the other side takes all
// the space offered.
class Hairline : public QWidget {
public:
    explicit Hairline(bool vertical = false, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {1, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace typlark::ui
