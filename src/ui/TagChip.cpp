// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TagChip.h"

#include <QPainter>
#include <QtMath>

#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/Typo.h"

namespace typlark::ui {

TagChip::TagChip(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

QSize TagChip::sizeHint() const
{
    // The width is the caption text plus 10 pixels of side room, and the height is fixed at 16;
    // text 30.2 wide gives 41 × 16.
    return {qCeil(textWidth(Typo::caption(), m_text) + 10), 16};
}

void TagChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // An outline with radius 4 in the rule colour and no fill; the text is centred over the whole
    // rect.
    strokeInside(p, rect(), 4, tokenColor(*this, Palette::rule));
    p.setFont(Typo::caption());
    p.setPen(tokenColor(*this, Palette::muted));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

} // namespace typlark::ui
