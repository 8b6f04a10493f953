// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DeckRadio.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

#include "ui/Paint.h"
#include "ui/Palette.h"

namespace typlark::ui {

DeckRadio::DeckRadio(const QString& text, QWidget* parent)
    : QRadioButton(text, parent)
{
}

void DeckRadio::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);

    // The indicator rect comes from the platform style, so the ring sits where the style would put
    // its own; only how the indicator is drawn changes.
    const QRect box = style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, this);
    const qreal side = std::min(box.width(), box.height());
    // Takes the largest square centred in that rect and shifts it half a pixel so the 1.2-wide pen
    // falls on pixel centres; a 16 × 14 box gives side 14 and a ring from x+1.5, y+0.5, 13 across.
    const QRectF ring(box.x() + (box.width() - side) / 2.0 + 0.5, box.y() + (box.height() - side) / 2.0 + 0.5, side - 1,
                      side - 1);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    // A disabled button draws its ring at 45 % opacity; the label below is drawn back at full
    // opacity and takes the style's own disabled look.
    const qreal dim = isEnabled() ? 1.0 : 0.45;
    p.setOpacity(dim);
    p.setPen(QPen(tokenColor(*this, on ? Palette::accent : Palette::control), 1.2));
    p.setBrush(tokenColor(*this, on ? Palette::accent : Palette::surface));
    p.drawEllipse(ring);
    if (on) {
        // The white dot is 38 % of the side: a side of 14 gives a dot about 5.3 across, centred in
        // the ring.
        const qreal dot = side * 0.38;
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(ring.center(), dot / 2, dot / 2);
    }
    p.setOpacity(1.0);
    p.setRenderHint(QPainter::Antialiasing, false);

    // The label is drawn by the style in its contents rect, so text, mnemonic and colour match
    // other buttons.
    QStyleOptionButton label = option;
    label.rect = style()->subElementRect(QStyle::SE_RadioButtonContents, &option, this);
    p.drawControl(QStyle::CE_RadioButtonLabel, label);
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.rect = style()->subElementRect(QStyle::SE_RadioButtonFocusRect, &option, this);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

} // namespace typlark::ui
