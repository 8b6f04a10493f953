// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Typo.h"

#include <QFontDatabase>
#include <QWidget>

namespace typlark::ui::Typo {

QFont font(qreal size, QFont::Weight weight, Design design)
{
    QFont f = QFontDatabase::systemFont(design == Design::Monospaced ? QFontDatabase::FixedFont
                                                                     : QFontDatabase::GeneralFont);
    if (design == Design::Monospaced) {
        f.setStyleHint(QFont::Monospace);
        f.setFixedPitch(true);
    }
    // Pixel sizes cannot be fractional; points at the reference 96 dpi can.
    f.setPointSizeF(size * 72.0 / 96.0);
    f.setWeight(weight);
    f.setKerning(true);
    return f;
}

QFont body()
{
    return font(13.5);
}
QFont bodyMedium()
{
    return font(13.5, QFont::Medium);
}
QFont bodySemibold()
{
    return font(13.5, QFont::DemiBold);
}
QFont small()
{
    return font(12.5);
}
QFont smallMedium()
{
    return font(12.5, QFont::Medium);
}
QFont label()
{
    return font(10, QFont::DemiBold);
}
QFont caption()
{
    return font(11);
}
QFont title()
{
    return font(16, QFont::DemiBold);
}
QFont headline()
{
    return font(20, QFont::DemiBold);
}
QFont content()
{
    return font(15);
}
QFont mono()
{
    return font(12.5, QFont::Normal, Design::Monospaced);
}
QFont monoSmall()
{
    return font(11.5, QFont::Normal, Design::Monospaced);
}

QFont labelTyped()
{
    QFont f = label();
    f.setLetterSpacing(QFont::AbsoluteSpacing, labelTracking);
    return f;
}

void labelType(QWidget& widget)
{
    widget.setFont(labelTyped());
}

} // namespace typlark::ui::Typo
