// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/menubar/TrailingMenuRow.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

#include "app/menubar/MenuSymbols.h"
#include "ui/KeyCap.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/SymbolIcons.h"
#include "ui/Typo.h"

namespace typlark::app {

using namespace typlark::ui;

// The row's size is fixed at the given width by rowHeight. Hover and mouse tracking are turned on
// so that enter and leave events arrive. The accessible name joins the title and the trailing
// value, for example "Quit Typlark, Ctrl+Q".
TrailingMenuRow::TrailingMenuRow(const QString& title, const Trailing& trailing, const QString& symbol, bool warning,
                                 qreal stateInset, int width, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_trailing(trailing)
    , m_symbol(symbol)
    , m_warning(warning)
    , m_stateInset(stateInset)
{
    setFixedSize(width, rowHeight);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    QString label = title;
    if (trailing.kind != Trailing::Kind::none) {
        label += ", " + trailing.value;
    }
    setAccessibleName(label);
}

QFont TrailingMenuRow::menuFont()
{
    return Typo::font(13.5);
}

QFont TrailingMenuRow::trailingFont()
{
    return Typo::font(12.5, QFont::Normal, Typo::Design::Monospaced);
}

// A single character that is neither a letter nor a digit uses the larger medium face. Names such
// as "Ctrl", and single letters or digits, use the smaller demibold face.
QFont TrailingMenuRow::capFont(const QString& cap)
{
    // Single symbols in the larger glyph face, names and letters in the name face.
    if (cap.size() == 1 && !cap.at(0).isLetterOrNumber()) {
        return Typo::font(14, QFont::Medium);
    }
    return Typo::font(12, QFont::DemiBold);
}

// The cap is the text width rounded up plus 8, with a floor of 19, the cap height used in
// drawCaps. For example, a text width of 6.2 gives 7 + 8 = 15, which is raised to 19.
int TrailingMenuRow::capWidth(const QString& cap)
{
    return qMax(19, qCeil(textWidth(capFont(cap), cap)) + 8);
}

// The spacing must match drawCaps, which advances by each cap's width plus 3. Otherwise the
// right-aligned caps would not end at the right edge. Example: caps of 30 and 19 give 30 + 19 + 3
// = 52.
int TrailingMenuRow::capsWidth(const QString& combo)
{
    const QStringList caps = KeyCaps::caps(combo);
    int width = 0;
    for (const QString& cap : caps) {
        width += capWidth(cap);
    }
    if (caps.size() > 1) {
        width += 3 * (static_cast<int>(caps.size()) - 1);
    }
    return width;
}

// The width is the leading column plus the title, plus the warning mark's glyph size and 6 when
// there is a mark, plus the 21 px right margin that paintEvent also uses. Trailing text or caps
// add their own width and a 24 px gap.
int TrailingMenuRow::neededWidth(const QString& title, const Trailing& trailing, bool warning)
{
    const QFont font = menuFont();
    qreal width = leadingWidth + textWidth(font, title);
    if (warning) {
        width += QFontInfo(font).pixelSize() + 6;
    }
    switch (trailing.kind) {
    case Trailing::Kind::none:
        return qCeil(width + 21);
    case Trailing::Kind::keys:
        return qCeil(width + capsWidth(trailing.value) + 24 + 21);
    case Trailing::Kind::text:
        return qCeil(width + textWidth(trailingFont(), trailing.value) + 24 + 21);
    }
    return qCeil(width + 21);
}

// Repaints only when the state actually changes.
void TrailingMenuRow::setHighlighted(bool highlighted)
{
    if (m_highlighted != highlighted) {
        m_highlighted = highlighted;
        update();
    }
}

void TrailingMenuRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal h = height();
    const qreal w = width();
    // A disabled row never shows the highlight, even when m_highlighted is set.
    const bool highlighted = m_highlighted && isEnabled();
    if (highlighted) {
        fillRounded(p, QRectF(5, 0, w - 10, h), 6, tokenColor(*this, Palette::accent));
    }
    const QColor selectedText(Qt::white);
    QColor primary;
    QColor secondary = tokenColor(*this, Palette::muted);
    if (highlighted) {
        primary = selectedText;
        secondary = selectedText;
    } else if (m_warning) {
        primary = tokenColor(*this, Palette::warnInk);
    } else if (isEnabled()) {
        primary = tokenColor(*this, Palette::ink);
    } else {
        primary = withOpacity(tokenColor(*this, Palette::ink), 0.35);
    }

    const QFont font = menuFont();
    const int glyph = QFontInfo(font).pixelSize();
    // The title always starts after the leading column, shifted by stateInset, whether or not a
    // symbol is drawn. A warning row shows the warning mark in place of its symbol.
    qreal titleLeft = leadingWidth + m_stateInset;
    if (!m_warning && !m_symbol.isEmpty()) {
        const qreal size = glyph;
        // The symbol occupies a glyph-sized square, centred vertically, with its left edge at
        // stateInset + 13.
        paintMenuSymbol(p, m_symbol, QRectF(m_stateInset + 17 - 4, (h - size) / 2, size, size), primary);
    }
    if (m_warning) {
        const qreal size = glyph - 1;
        const QColor mark = highlighted ? selectedText : tokenColor(*this, Palette::warn);
        SymbolIcons::paint(p, QStringLiteral("exclamationmark.triangle.fill"),
                           QRectF(m_stateInset + 17 - 4, (h - size) / 2, size, size), mark);
    }

    p.setFont(font);
    p.setPen(primary);
    p.drawText(QRectF(titleLeft, 0, w - titleLeft, h), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_title);

    // Matches the 21 px right margin that neededWidth reserves.
    const qreal right = w - 21;
    switch (m_trailing.kind) {
    case Trailing::Kind::none:
        break;
    case Trailing::Kind::text: {
        const QFont tf = trailingFont();
        const qreal tw = textWidth(tf, m_trailing.value);
        p.setFont(tf);
        p.setPen(secondary);
        // The rectangle starts tw to the left of the right edge, so the left-aligned text ends at
        // that edge.
        p.drawText(QRectF(right - tw, 0, tw + 1, h), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   m_trailing.value);
        break;
    }
    case Trailing::Kind::keys:
        drawCaps(p, m_trailing.value, right);
        break;
    }
}

// Caps are laid out from rightEdge minus their total width and advance rightward. The border is
// drawn on a rect inset by half a pixel, so the 1 px pen stays inside the cap's outer rect. The
// faint fill is skipped when the row is highlighted, leaving the accent plate visible behind the
// cap.
void TrailingMenuRow::drawCaps(QPainter& p, const QString& combo, qreal rightEdge) const
{
    const bool highlighted = m_highlighted && isEnabled();
    const QColor label = tokenColor(*this, Palette::ink);
    const QColor border = highlighted ? withOpacity(QColor(Qt::white), 0.7) : withOpacity(label, 0.5);
    const QColor text = highlighted ? QColor(Qt::white) : label;
    qreal x = rightEdge - capsWidth(combo);
    const qreal y = (height() - 19) / 2.0;
    for (const QString& cap : KeyCaps::caps(combo)) {
        const int w = capWidth(cap);
        const QRectF outer(x, y, w, 19);
        const QRectF inner = outer.adjusted(0.5, 0.5, -0.5, -0.5);
        if (!highlighted) {
            fillRounded(p, inner, 4, withOpacity(label, 0.06));
        }
        p.setPen(QPen(border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(inner, 4, 4);
        p.setFont(capFont(cap));
        p.setPen(text);
        p.drawText(outer, Qt::AlignCenter | Qt::TextSingleLine, cap);
        x += w + 3;
    }
}

// Activation happens only when the button is released inside the row, so pressing and then
// dragging out cancels it. The event is accepted either way.
void TrailingMenuRow::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (isEnabled() && rect().contains(event->position().toPoint())) {
        emit activated();
    }
}

// The row does not highlight itself on entry. The receiver of hovered decides, while leaving
// always clears the highlight.
void TrailingMenuRow::enterEvent(QEnterEvent*)
{
    emit hovered();
}

void TrailingMenuRow::leaveEvent(QEvent*)
{
    setHighlighted(false);
}

} // namespace typlark::app
