// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/StatusPill.h"

#include <QPainter>
#include <QtMath>

#include "ui/Paint.h"
#include "ui/Typo.h"

namespace typlark::ui {

namespace {
// Dot diameter and the gap between dot and text, in pixels. Both sizeHint and paintEvent use them,
// so the measured and the drawn content stay the same width.
constexpr qreal kDot = 7;
constexpr qreal kGap = 6;
} // namespace

StatusPill::StatusPill(const QString& text, Tone tone, bool large, std::optional<int> width, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_tone(tone)
    , m_large(large)
    , m_width(width)
{
    // Fixed in both directions: the pill always takes exactly its sizeHint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void StatusPill::setText(const QString& text)
{
    m_text = text;
    setAccessibleName(text);
    // New text changes the hint's width, so layouts must ask again. setTone only repaints, because
    // a tone never changes the size.
    updateGeometry();
    update();
}

void StatusPill::setTone(Tone tone)
{
    m_tone = tone;
    update();
}

QFont StatusPill::textFont() const
{
    return m_large ? Typo::bodyMedium() : Typo::label();
}

QSize StatusPill::sizeHint() const
{
    const qreal hpad = m_large ? 11 : 8;
    const qreal vpad = m_large ? 6 : 4;
    const QFont f = textFont();
    // For example, a small pill whose text is 40 pixels wide needs 8·2 + 7 + 6 + 40 = 69 pixels.
    qreal w = hpad * 2 + kDot + kGap + textWidth(f, m_text);
    const qreal h = qMax(kDot, textHeight(f)) + vpad * 2;
    // The optional width only raises the hint: with content 69 wide, m_width 80 gives 80, and
    // m_width 50 keeps 69.
    if (m_width) {
        w = qMax<qreal>(w, *m_width);
    }
    return {qCeil(w), qCeil(h)};
}

void StatusPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const QColor strong = tokenColor(*this, toneColor(m_tone));
    fillRounded(p, r, -1, tokenColor(*this, toneSoft(m_tone)));
    // The border is the strong tone colour at 25% opacity, drawn over the tone's soft wash.
    strokeInside(p, r, -1, withOpacity(strong, 0.25));

    const QFont f = textFont();
    const qreal contentWidth = kDot + kGap + textWidth(f, m_text);
    // Dot and text are centred as one block, so extra width from m_width falls evenly on both
    // sides.
    const qreal x = (r.width() - contentWidth) / 2.0;
    const qreal cy = r.height() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(strong);
    p.drawEllipse(QRectF(x, cy - kDot / 2, kDot, kDot));
    p.setFont(f);
    p.setPen(tokenColor(*this, toneText(m_tone)));
    const QRectF textRect(x + kDot + kGap, 0, textWidth(f, m_text) + 1, r.height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}

} // namespace typlark::ui
