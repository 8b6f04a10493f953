// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/menubar/UpdateMenuRow.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

#include <algorithm>

#include "app/menubar/MenuSymbols.h"
#include "ui/Deck.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/Typo.h"

namespace typlark::app {

using namespace typlark::ui;

// The base is given no trailing content, no warning and a zero inset. The fixed size is then reset
// to the 40 px height, replacing the base's rowHeight.
UpdateMenuRow::UpdateMenuRow(const QString& title, const QString& subtitle, int width, QWidget* parent)
    : TrailingMenuRow(title, Trailing::none(), QStringLiteral("arrow.down.circle.fill"), false, 0, width, parent)
    , m_subtitle(subtitle)
{
    setFixedSize(width, updateRowHeight);
    setAccessibleName(title + QStringLiteral(", ") + subtitle);
}

// The row's title uses the ordinary menu font made bold.
QFont UpdateMenuRow::titleFont()
{
    QFont bold = menuFont();
    bold.setBold(true);
    return bold;
}

QFont UpdateMenuRow::subtitleFont()
{
    return Typo::caption();
}

// The width is the wider of the two lines, plus the leading column and the 21 px right margin. The
// row has no trailing content.
int UpdateMenuRow::neededWidth(const QString& title, const QString& subtitle)
{
    return qCeil(leadingWidth + std::max(textWidth(titleFont(), title), textWidth(subtitleFont(), subtitle)) + 21);
}

void UpdateMenuRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool highlighted = isHighlighted() && isEnabled();
    if (highlighted) {
        // The plate is inset 1 px at the top and bottom, unlike the base row, which fills its full
        // height.
        fillRounded(p, QRectF(rect()).adjusted(5, 1, -5, -1), 6, tokenColor(*this, Palette::accent));
    }
    const QColor titleColor = highlighted ? QColor(Qt::white) : tokenColor(*this, Palette::ink);
    const QColor subtitleColor = highlighted ? QColor(Qt::white) : tokenColor(*this, Palette::muted);

    // The symbol keeps its accent circle when lit, on a white ring so it
    // stays apart from the accent plate.
    const qreal size = 16;
    // The 16 px symbol is centred in the 40 px row: (40 − 16) / 2 = 12.
    const QRectF symbol(13, (updateRowHeight - size) / 2, size, size);
    if (highlighted) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(symbol.adjusted(-1, -1, 1, 1));
    }
    paintMenuSymbol(p, QStringLiteral("arrow.down.circle.fill"), symbol, tokenColor(*this, Deck::orange));

    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF subtitleMetrics(subtitleFont());
    // The two lines are centred as a block. For example, a 17 px title, 1 px gap and 14 px
    // subtitle make 32 px, so top is (40 − 32) / 2 = 4.
    const qreal block = titleMetrics.height() + 1 + subtitleMetrics.height();
    const qreal top = (updateRowHeight - block) / 2;
    const qreal left = leadingWidth;
    // The same 21 px right margin that neededWidth reserves.
    const qreal room = width() - left - 21;
    p.setFont(titleFont());
    p.setPen(titleColor);
    p.drawText(QRectF(left, top, room, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               title());
    p.setFont(subtitleFont());
    p.setPen(subtitleColor);
    p.drawText(QRectF(left, top + titleMetrics.height() + 1, room, subtitleMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_subtitle);
}

} // namespace typlark::app
