// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <vector>

#include "ui/Contrast.h"

namespace typlark::test {

// How well a mark reads on a panel: the contrast against the panel colour
// that the best tenth of the mark's pixels (at least four) reach. Pixels
// equal to the panel are not the mark.
inline double markContrast(const QImage& picture, const QColor& panel)
{
    std::vector<double> ratios;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const int difference = std::abs(pixel.red() - panel.red()) + std::abs(pixel.green() - panel.green())
                + std::abs(pixel.blue() - panel.blue());
            if (difference > 6) {
                ratios.push_back(ui::contrastRatio(pixel, panel));
            }
        }
    }
    if (ratios.size() < 4) {
        return 1.0;
    }
    std::sort(ratios.begin(), ratios.end(), std::greater<>());
    const std::size_t at = std::max<std::size_t>(3, ratios.size() / 10);
    return ratios[std::min(at, ratios.size() - 1)];
}

// The mark drawn on a panel of the given colour, as a tray host draws it.
inline QImage onPanel(const QImage& mark, const QColor& panel)
{
    QImage out(mark.size(), QImage::Format_RGB32);
    out.fill(panel);
    QPainter p(&out);
    p.drawImage(0, 0, mark);
    return out;
}

} // namespace typlark::test
