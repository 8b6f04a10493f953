// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Card.h"

#include <QPainter>
#include <QVBoxLayout>

#include "ui/Deck.h"
#include "ui/Paint.h"
#include "ui/Palette.h"

namespace typlark::ui {

Card::Card(int padding, QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    // The extra bottom margin keeps content off the shadow band, since the surface stops
    // shadowBand pixels above the widget's bottom.
    m_layout->setContentsMargins(padding, padding, padding, padding + shadowBand);
    m_layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void Card::addWidget(QWidget* widget, Qt::Alignment alignment)
{
    m_layout->addWidget(widget, 0, alignment);
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF surface = QRectF(rect()).adjusted(0, 0, 0, -shadowBand);
    // A soft shadow, 3 pixels down: a few widening rings of faint black.
    for (int i = 0; i < 4; ++i) {
        // Ring i grows by i pixels with alpha 4 - i / 2 in integer division, so 4, 4, 3, 3; drawn
        // before the surface, which covers their middle.
        const qreal grow = i * 1.0;
        fillRounded(p, surface.translated(0, 3).adjusted(-grow + 1, -grow + 1, grow - 1, grow), Deck::cardRadius + grow,
                    QColor(0, 0, 0, 4 - i / 2));
    }
    // Fill first and edge stroke last, so the edge stays on top of the fill.
    fillRounded(p, surface, Deck::cardRadius, tokenColor(*this, Palette::surface));
    strokeInside(p, surface, Deck::cardRadius, tokenColor(*this, Palette::edge));
}

} // namespace typlark::ui
