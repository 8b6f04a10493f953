// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SegmentStrip.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/Typo.h"

namespace typlark::ui {

namespace {
// The strip height, and the padding on each side of a word.
constexpr qreal kHeight = 20;
constexpr qreal kPad = 8;
} // namespace

SegmentStrip::SegmentStrip(const QStringList& words, const QString& active, QWidget* parent)
    : QWidget(parent)
    , m_words(words)
    , m_active(active)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SegmentStrip::setActive(const QString& active)
{
    m_active = active;
    // The active word is measured in the medium font, so the strip's width can change and the
    // layout has to ask again.
    updateGeometry();
    update();
}

qreal SegmentStrip::wordWidth(int index) const
{
    const bool on = m_words[index] == m_active;
    // A word is measured in the font it is drawn in, plus 8 pixels of padding on each side.
    return textWidth(on ? Typo::smallMedium() : Typo::small(), m_words[index]) + kPad * 2;
}

QSize SegmentStrip::sizeHint() const
{
    qreal w = 0;
    for (int i = 0; i < m_words.size(); ++i) {
        // There is a 1-pixel separator after every word but the last: words of 40, 50 and 60 give
        // 152, and qCeil rounds any fraction up.
        w += wordWidth(i) + (i < m_words.size() - 1 ? 1 : 0);
    }
    return {qCeil(w), int(kHeight)};
}

void SegmentStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath clip;
    // The clip keeps the square fills of the cells inside the rounded corners; it is restored
    // before the border is stroked so the border is not clipped.
    clip.addRoundedRect(r, 6, 6);
    p.save();
    p.setClipPath(clip);
    p.fillRect(r, tokenColor(*this, Palette::field));
    qreal x = 0;
    for (int i = 0; i < m_words.size(); ++i) {
        const bool on = m_words[i] == m_active;
        const qreal w = wordWidth(i);
        const QRectF cell(x, 0, w, kHeight);
        if (on) {
            p.fillRect(cell, tokenColor(*this, Palette::surface));
        }
        p.setFont(on ? Typo::smallMedium() : Typo::small());
        p.setPen(tokenColor(*this, on ? Palette::ink : Palette::muted));
        p.drawText(cell, Qt::AlignCenter | Qt::TextSingleLine, m_words[i]);
        x += w;
        // Draws the separator in the rule colour and moves x past it, the same way sizeHint counts
        // it.
        if (i < m_words.size() - 1) {
            p.fillRect(QRectF(x, 0, 1, kHeight), tokenColor(*this, Palette::rule));
            x += 1;
        }
    }
    p.restore();
    strokeInside(p, r, 6, tokenColor(*this, Palette::control));
}

} // namespace typlark::ui
