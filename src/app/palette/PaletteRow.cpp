// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/palette/PaletteRow.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/KeyCap.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/Typo.h"

namespace typlark::app {

using namespace typlark::ui;

PaletteRow::PaletteRow(PaletteHit hit, std::size_t index, bool selected, QWidget* parent)
    : QWidget(parent)
    , m_hit(std::move(hit))
    , m_index(index)
    , m_selected(selected)
{
    setFixedHeight(rowHeight);
    setCursor(Qt::PointingHandCursor);
    // The tooltip carries the full group name, which the chip may cut short.
    setToolTip(QString::fromStdString(m_hit.group.name));
    setAccessibleName(QString::fromStdString(m_hit.snippet.label));
}

void PaletteRow::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QString PaletteRow::quickPick() const
{
    // m_index counts from zero: row 0 shows Ctrl+1, row 8 shows Ctrl+9, and rows from 9 on show no
    // shortcut.
    return m_index < 9 ? QStringLiteral("Ctrl+%1").arg(m_index + 1) : QString();
}

void PaletteRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset 6 in the list, padded 10 inside.
    const QRectF row = QRectF(rect()).adjusted(6, 0, -6, 0);
    // Only the selected row gets a fill. The others draw straight onto the list.
    if (m_selected)
        fillRounded(p, row, 8, tokenColor(*this, Palette::selection));

    double x = row.left() + 10;
    const double mid = row.center().y();

    // Quick-pick column, 72 wide.
    if (const QString combo = quickPick(); !combo.isEmpty()) {
        double capX = x;
        for (const QString& cap : KeyCaps::caps(combo)) {
            const QSize size = KeyCap::capSize(cap);
            KeyCap::paint(p, QRectF(capX, mid - size.height() / 2.0, size.width(), size.height()), cap, false, *this);
            capX += size.width() + KeyCaps::spacing;
        }
    }
    // The text column always starts after the 72-wide quick-pick column, also for rows without
    // caps, so labels line up down the list.
    x += 72 + 10;

    // Trailing: the group chip (88 × 17) and the trigger before it.
    const double chipRight = row.right() - 10;
    // The chip is 17 high and starts 8.5 above the middle, so it is centred vertically, with its
    // right side 10 inside the row.
    const QRectF chip(chipRight - 88, mid - 8.5, 88, 17);
    strokeInside(p, chip, 4, tokenColor(*this, Palette::rule));
    p.setFont(Typo::caption());
    p.setPen(tokenColor(*this, Palette::muted));
    const QRectF chipText = chip.adjusted(6, 0, -6, 0);
    p.drawText(
        chipText, Qt::AlignVCenter | Qt::AlignLeft,
        p.fontMetrics().elidedText(QString::fromStdString(m_hit.group.name), Qt::ElideRight, int(chipText.width())));

    const QFont mono = Typo::mono();
    const QString trigger = QString::fromStdString(m_hit.trigger);
    // The trigger takes its own width plus 1, at most 140. A longer trigger is cut in the middle,
    // so both its start and its end stay visible.
    const double triggerWidth = std::min(textWidth(mono, trigger) + 1, 140.0);
    // The trigger sits against the chip with a 10 gap and grows leftwards from there.
    const QRectF triggerRect(chip.left() - 10 - triggerWidth, row.top(), triggerWidth, row.height());
    p.setFont(mono);
    p.drawText(triggerRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(mono).elidedText(trigger, Qt::ElideMiddle, int(triggerRect.width())));

    // The text column takes what is left.
    const double textWidthLeft = std::max(0.0, triggerRect.left() - 10 - x);
    const QFont labelFont = Typo::bodyMedium();
    const QFont previewFont = Typo::small();
    const double labelHeight = textHeight(labelFont);
    const double previewHeight = textHeight(previewFont);
    // Label and preview are stacked with a gap of 1 and centred as a block on the row's middle.
    const double top = mid - (labelHeight + 1 + previewHeight) / 2;
    p.setFont(labelFont);
    p.setPen(tokenColor(*this, Palette::ink));
    p.drawText(QRectF(x, top, textWidthLeft, labelHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(labelFont).elidedText(QString::fromStdString(m_hit.snippet.label), Qt::ElideRight,
                                                  int(textWidthLeft)));
    QString preview = QString::fromStdString(m_hit.snippet.preview());
    if (preview.isEmpty())
        preview = QStringLiteral(" ");
    p.setFont(previewFont);
    p.setPen(tokenColor(*this, Palette::muted));
    p.drawText(QRectF(x, top + labelHeight + 1, textWidthLeft, previewHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(previewFont).elidedText(preview, Qt::ElideRight, int(textWidthLeft)));
}

void PaletteRow::mousePressEvent(QMouseEvent* event)
{
    // Only a left click with onPick set is taken. Any other press goes on to QWidget.
    if (event->button() == Qt::LeftButton && onPick) {
        onPick(m_index);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace typlark::app
