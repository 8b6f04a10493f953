// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProxyStyle>

namespace typlark::ui {

// The kit's look for the stock Qt widgets the windows use, in one place:
// thin scroll bars without arrow buttons, the kit's check box and radio
// button, the select chevron on combo boxes and the kit's focus ring on
// stock controls. Colours follow the appearance each widget is drawn in.
// Everything else is Fusion's.
class KitStyle : public QProxyStyle {
public:
    KitStyle();

    static constexpr int scrollBarExtent = 10;
    static constexpr int indicatorSize = 16;

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

// Makes the kit's style the application's (after the QApplication exists).
void installKitStyle();

} // namespace typlark::ui
