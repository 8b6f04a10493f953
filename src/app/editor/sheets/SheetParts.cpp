// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/sheets/SheetParts.h"

#include <QIcon>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/SymbolIcons.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app::sheets {

// A wrapping label gets a Minimum vertical policy, so the layout grants it at least the height of
// its wrapped lines.
ui::TokenLabel* text(const QString& text, const QFont& font, const ui::DynamicColor& color, QWidget* parent, bool wraps)
{
    auto* label = new ui::TokenLabel(text, font, color, parent);
    label->setWordWrap(wraps);
    if (wraps) {
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    }
    return label;
}

SymbolMark::SymbolMark(const QString& symbol, const ui::DynamicColor& color, int size, QWidget* parent,
                       const QString& fallback)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_color(color)
    , m_size(size)
    , m_fallback(fallback)
{
    // A square of the given size, the same size sizeHint() reports.
    setFixedSize(size, size);
}

void SymbolMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The colour is resolved from its token at each paint, so a change of appearance shows at the
    // next repaint.
    const QColor color = ui::tokenColor(*this, m_color);
    // Draws the kit's icon when it has one. Otherwise it draws the rounded square with a letter.
    if (!ui::SymbolIcons::icon(m_symbol).isNull()) {
        ui::SymbolIcons::paint(painter, m_symbol, rect(), color);
        return;
    }
    // The half-pixel inset keeps the 1.2-pixel stroke inside the widget's bounds.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    ui::strokeInside(painter, box, 4, color, 1.2);
    QFont font = painter.font();
    // The letter is 60% of the size, at least 8 pixels: a size of 16 gives lround(9.6) = 10, and a
    // size of 12 gives 7, raised to 8.
    font.setPixelSize(std::max(8, int(std::lround(m_size * 0.6))));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(color);
    // Draws only the fallback's first character; an empty fallback leaves the square empty.
    painter.drawText(box, Qt::AlignCenter, m_fallback.left(1));
}

Chip::Chip(const QString& text, const QFont& font, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
{
    setFont(font);
    // A fixed policy, so a chip keeps its measured size in a row and never stretches or squeezes.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Chip::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The width is the text advance plus 10, matching the 5-pixel insets paintEvent() leaves on
    // each side. The height is the line height plus 2.
    return {metrics.horizontalAdvance(m_text) + 10, metrics.height() + 2};
}

void Chip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ui::fillRounded(painter, rect(), 4, ui::tokenColor(*this, ui::Palette::field));
    painter.setPen(ui::tokenColor(*this, ui::Palette::muted));
    painter.drawText(rect().adjusted(5, 1, -5, -1), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

} // namespace typlark::app::sheets

namespace typlark::app::sheets {

// Moves the field into a new box under a muted caption, so the field's parent becomes that box.
QWidget* captioned(const QString& caption, QWidget* field, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto* label = new ui::TokenLabel(caption, ui::Typo::labelTyped(), ui::Palette::muted, box);
    column->addWidget(label);
    field->setParent(box);
    column->addWidget(field);
    return box;
}

} // namespace typlark::app::sheets
