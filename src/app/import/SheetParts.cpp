// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/import/SheetParts.h"

#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/SymbolIcons.h"
#include "ui/TokenLabel.h"

namespace typlark::app::sheet {

ClickablePanel::ClickablePanel(const ui::DynamicColor& tint, int padding, std::function<void()> clicked,
                               QWidget* parent)
    : ui::Panel(tint, padding, parent)
    , m_clicked(std::move(clicked))
{
    setCursor(Qt::PointingHandCursor);
}

void ClickablePanel::mouseReleaseEvent(QMouseEvent* event)
{
    // Fires only when the left button is released inside the widget, so a press dragged off the
    // panel and released outside does nothing. Other releases go to the base handler.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_clicked) {
        m_clicked();
        // Returning here keeps the handled release from reaching the base class.
        return;
    }
    ui::Panel::mouseReleaseEvent(event);
}

ClickableRow::ClickableRow(std::function<void()> clicked, QWidget* parent)
    : QWidget(parent)
    , m_clicked(std::move(clicked))
{
    setCursor(Qt::PointingHandCursor);
}

void ClickableRow::mouseReleaseEvent(QMouseEvent* event)
{
    // The same inside-release rule as the panel, for a row that has no background of its own.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_clicked) {
        m_clicked();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

Symbol::Symbol(const QString& name, const ui::DynamicColor& color, int size, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_color(color)
    , m_size(size)
{
    // A fixed size keeps layouts from stretching or squashing the square.
    setFixedSize(size, size);
}

void Symbol::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The dynamic colour is resolved against this widget on every paint instead of being stored as
    // a plain colour.
    ui::SymbolIcons::paint(painter, m_name, QRectF(rect()), ui::tokenColor(*this, m_color));
}

QWidget* radioMark(bool chosen, QWidget* parent)
{
    // Both states are 16 wide, so swapping the chosen mark does not shift the row.
    return new Symbol(chosen ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"),
                      chosen ? ui::Palette::accent : ui::Palette::muted, 16, parent);
}

QLabel* wrapped(const QString& text, const QFont& font, const ui::DynamicColor& color, QWidget* parent)
{
    auto* label = new ui::TokenLabel(text, font, color, parent);
    // Plain text shows any markup in the text literally.
    label->setTextFormat(Qt::PlainText);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Height-for-width lets a layout give the label more lines when it is made narrower.
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    label->setWordWrap(true);
    return label;
}

QLabel* oneLine(const QString& text, const QFont& font, const ui::DynamicColor& color, QWidget* parent)
{
    auto* label = new ui::TokenLabel(text, font, color, parent);
    label->setTextFormat(Qt::PlainText);
    label->setElideMode(Qt::ElideRight);
    // An Ignored horizontal policy means a long text never widens the layout; the label takes the
    // width it is given and elides the rest.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

int heightAt(QWidget& content, int width)
{
    // Layouts holding wrapped labels can answer for this exact width; any other content falls back
    // to its size hint, which ignores the width.
    if (QLayout* layout = content.layout(); layout && layout->hasHeightForWidth()) {
        return layout->totalHeightForWidth(width);
    }
    return content.sizeHint().height();
}

} // namespace typlark::app::sheet
