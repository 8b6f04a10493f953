// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/FieldBox.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

#include "ui/FieldFrame.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/SymbolIcons.h"
#include "ui/Typo.h"

namespace typlark::ui {

namespace {
// Pixel metrics: kGap between caption and box, kBox the box height, kPad inside the box at each
// side, kChevron the chevron's square, kSpacing between chevron and value.
constexpr qreal kGap = 3;
constexpr qreal kBox = 28;
constexpr qreal kPad = 8;
constexpr qreal kChevron = 9;
constexpr qreal kSpacing = 6;
} // namespace

FieldBox::FieldBox(const QString& label, const QString& value, bool mono, bool chevron, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_value(value)
    , m_mono(mono)
    , m_chevron(chevron)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(label);
    setAccessibleDescription(value);
}

void FieldBox::setValue(const QString& value)
{
    m_value = value;
    setAccessibleDescription(value);
    update();
}

qreal FieldBox::captionHeight() const
{
    // Rounded up so the caption row has the same whole-pixel height in the size hint and in
    // painting.
    return qCeil(textHeight(Typo::labelTyped()));
}

QSize FieldBox::sizeHint() const
{
    const QFont f = m_mono ? Typo::mono() : Typo::body();
    // The width is the larger of caption and boxed value; a body value 80 wide with a chevron
    // gives 80 + 16 + 4 + 6 + 9 = 115.
    const qreal w = qMax(textWidth(Typo::labelTyped(), m_label),
                         textWidth(f, m_value) + kPad * 2 + 4 + (m_chevron ? kSpacing + kChevron : 0));
    return {qCeil(w), qCeil(captionHeight() + kGap + kBox)};
}

QSize FieldBox::minimumSizeHint() const
{
    // The box may shrink to 40 pixels wide, with the value elided in paint; the height never
    // shrinks.
    return {qCeil(kPad * 2 + 24), sizeHint().height()};
}

void FieldBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal capH = captionHeight();
    p.setFont(Typo::labelTyped());
    p.setPen(tokenColor(*this, Palette::muted));
    p.drawText(QRectF(0, 0, width(), capH), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_label);

    const QRectF box(0, capH + kGap, width(), kBox);
    paintFieldFrame(p, *this, box, 6);
    // The value's right limit starts at the inner pad and moves left past the chevron when one is
    // shown.
    qreal right = box.right() - kPad;
    if (m_chevron) {
        const QRectF chevron(right - kChevron, box.center().y() - kChevron / 2, kChevron, kChevron);
        SymbolIcons::paint(p, QStringLiteral("chevron.down"), chevron, tokenColor(*this, Palette::muted));
        right = chevron.left() - kSpacing;
    }
    const QFont f = m_mono ? Typo::mono() : Typo::body();
    // Keeps the same 4 pixels before the right limit that sizeHint adds, clamped at zero so a tiny
    // width draws nothing instead of a negative rect.
    const QRectF valueRect(box.left() + kPad, box.top(), qMax<qreal>(0, right - 4 - box.left() - kPad), box.height());
    p.setFont(f);
    p.setPen(tokenColor(*this, Palette::ink));
    p.drawText(valueRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(f).elidedText(m_value, Qt::ElideRight, valueRect.width()));
}

} // namespace typlark::ui
