// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Kicker.h"

#include <QPainter>
#include <QtMath>

#include "ui/Deck.h"
#include "ui/Paint.h"
#include "ui/Semicolon.h"

namespace typlark::ui {

namespace {
// The mark is 5 × 13, with a 6-pixel gap before the text. For example, text 40 wide gives a hint
// 51 wide, and the height is never below 13.
constexpr qreal kMarkW = 5;
constexpr qreal kMarkH = 13;
constexpr qreal kGap = 6;
} // namespace

Kicker::Kicker(const QString& text, const DynamicColor& tone, bool showsMark, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_tone(tone)
    , m_showsMark(showsMark)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

QSize Kicker::sizeHint() const
{
    const QFont f = Deck::kicker();
    // The upper-cased text is measured, the same text paintEvent draws.
    const qreal w = (m_showsMark ? kMarkW + kGap : 0) + textWidth(f, shownText());
    return {qCeil(w), qCeil(qMax(kMarkH, textHeight(f)))};
}

void Kicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = tokenColor(*this, m_tone);
    qreal x = 0;
    if (m_showsMark) {
        Semicolon::paint(p, QRectF(0, (height() - kMarkH) / 2.0, kMarkW, kMarkH), color);
        x = kMarkW + kGap;
    }
    p.setFont(Deck::kicker());
    p.setPen(color);
    // The text box reaches 2 pixels past the remaining width, so text measured exactly to the
    // hint's width is not cut at the right edge.
    p.drawText(QRectF(x, 0, width() - x + 2, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               shownText());
}

} // namespace typlark::ui
