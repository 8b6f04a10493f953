// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

class QWidget;

// The font tokens. Sizes are in logical pixels (the design's points); the
// families are the desktop's default sans and monospace.
namespace typlark::ui::Typo {

enum class Design { Default, Monospaced };

// A desktop font of the given pixel size, weight and design. The
// monospaced design is the desktop's monospace family, or, when that one's
// glyphs are not all as wide, a family on the system whose glyphs are.
QFont font(qreal size, QFont::Weight weight = QFont::Normal, Design design = Design::Default);

// The family of `preferred` when its characters are all as wide (measured,
// not taken from the font's flags), else the first family on the system
// whose are; `preferred`'s when none is.
QString monospaceFamily(const QFont& preferred);

QFont body();
QFont bodyMedium();
QFont bodySemibold();
QFont small();
QFont smallMedium();
QFont label();
QFont caption();
QFont title();
QFont headline();
QFont content();
QFont mono();
QFont monoSmall();

inline constexpr qreal labelTracking = 0.7;
inline constexpr qreal contentLineSpacing = 4;

// The caption style of field labels: `label` with its tracking. Sets no colour.
QFont labelTyped();
void labelType(QWidget& widget);

} // namespace typlark::ui::Typo
