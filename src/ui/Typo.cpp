// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Typo.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QWidget>

namespace typlark::ui::Typo {

namespace {

// Whether every character is as wide as the next, measured: fontconfig's
// fixed-pitch flag is missing on some monospaced fonts (Noto Sans Mono).
bool hasEvenAdvances(const QFont& font)
{
    const QFontMetricsF metrics(font);
    // Four narrow and four wide letters. In a monospaced font both measure the same, within 1% of
    // the wide width. A proportional font gives far apart values, e.g. 12 against 40.
    const qreal narrow = metrics.horizontalAdvance(QStringLiteral("iiii"));
    const qreal wide = metrics.horizontalAdvance(QStringLiteral("WWWW"));
    // narrow > 0 rejects a font whose text measures zero width.
    return narrow > 0 && qAbs(narrow - wide) < 0.01 * wide;
}

} // namespace

QString monospaceFamily(const QFont& preferred)
{
    if (hasEvenAdvances(preferred)) {
        return QFontInfo(preferred).family();
    }
    // Two lists, so families flagged fixed-pitch are tried before those that only have "Mono" in
    // their name. Every candidate is still measured.
    QStringList flagged;
    QStringList named;
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isFixedPitch(family)) {
            flagged << family;
        } else if (family.contains(QLatin1String("Mono"), Qt::CaseInsensitive)) {
            named << family;
        }
    }
    for (const QString& family : flagged + named) {
        if (hasEvenAdvances(QFont(family))) {
            return family;
        }
    }
    // When no family passes, the preferred font's resolved family is returned as the fallback.
    return QFontInfo(preferred).family();
}

QFont font(qreal size, QFont::Weight weight, Design design)
{
    QFont f = QFontDatabase::systemFont(design == Design::Monospaced ? QFontDatabase::FixedFont
                                                                     : QFontDatabase::GeneralFont);
    if (design == Design::Monospaced) {
        // Fonts do not change while the application runs.
        static const QString family = monospaceFamily(f);
        f.setFamily(family);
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
    // Adds 0.7 pixels of absolute spacing between characters.
    f.setLetterSpacing(QFont::AbsoluteSpacing, labelTracking);
    return f;
}

void labelType(QWidget& widget)
{
    widget.setFont(labelTyped());
}

} // namespace typlark::ui::Typo
