// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Button.h"

#include <QPainter>
#include <QtMath>

#include "ui/Deck.h"
#include "ui/FocusRing.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/SymbolIcons.h"
#include "ui/Typo.h"

namespace typlark::ui {

namespace {
constexpr int kHeight = 28;
constexpr qreal kRadius = 6;
constexpr qreal kSymbolSize = 14;
constexpr qreal kSymbolGap = 5;
constexpr qreal kArrowSize = 9;
constexpr qreal kArrowGap = 3;

// Merges the lambdas into one visitor so std::visit picks a handler by the style's type; a style
// added to the variant without a matching lambda here fails to compile.
template <class... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;
} // namespace

Button::Button(const QString& text, const ButtonStyle& style, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(text);
    setButtonStyle(style);
}

void Button::setButtonStyle(const ButtonStyle& style)
{
    m_style = style;
    // Only the link style shows a pointing hand; every style is fixed size, so the size hint is
    // the size laid out.
    const bool link = std::holds_alternative<LinkButtonStyle>(m_style);
    setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

void Button::setDestructive(bool destructive)
{
    m_destructive = destructive;
    update();
}

void Button::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

// Primary and secondary share the medium body font, the toolbar uses the small font.
QFont Button::labelFont() const
{
    return std::visit(Overloaded{
                          [](const PrimaryButtonStyle&) { return Typo::bodyMedium(); },
                          [](const SecondaryButtonStyle&) { return Typo::bodyMedium(); },
                          // A link takes the font of its surroundings.
                          [this](const LinkButtonStyle&) { return font(); },
                          [](const ToolbarButtonStyle&) { return Typo::small(); },
                      },
                      m_style);
}

qreal Button::labelWidth() const
{
    // Text plus symbol, with the gap only when both exist: a symbol alone is 14 wide, while 40
    // pixels of text with a symbol give 40 + 14 + 5 = 59.
    qreal w = text().isEmpty() ? 0 : textWidth(labelFont(), text());
    if (!m_symbol.isEmpty()) {
        w += kSymbolSize + (text().isEmpty() ? 0 : kSymbolGap);
    }
    return w;
}

QSize Button::sizeHint() const
{
    const qreal label = labelWidth();
    return std::visit(Overloaded{
                          [&](const PrimaryButtonStyle& s) {
                              // The style's width is a minimum total and 28 is the side padding:
                              // width 170 with a 60-pixel label gives inner max(60, 142) = 142 and
                              // total 170; a 200-pixel label gives 228.
                              const qreal inner = s.width ? qMax<qreal>(label, *s.width - 28) : label;
                              return QSize(qCeil(inner + 28), kHeight);
                          },
                          [&](const SecondaryButtonStyle& s) {
                              // As for primary, with 24 pixels of side padding.
                              const qreal inner = s.width ? qMax<qreal>(label, *s.width - 24) : label;
                              return QSize(qCeil(inner + 24), kHeight);
                          },
                          [&](const LinkButtonStyle& s) {
                              // A link has no padding and takes its height from its font, not
                              // kHeight; the web arrow and its gap widen it.
                              const qreal w = label + (s.web ? kArrowGap + kArrowSize : 0);
                              return QSize(qCeil(w), qCeil(textHeight(labelFont())));
                          },
                          [&](const ToolbarButtonStyle& s) {
                              // Icon-only toolbar buttons are always 30 by 28 whatever the label;
                              // the others add 18 pixels of padding.
                              return s.iconOnly ? QSize(30, kHeight) : QSize(qCeil(label + 18), kHeight);
                          },
                      },
                      m_style);
}

void Button::paintLabel(QPainter& p, const QRectF& rect, const QColor& color) const
{
    const QFont f = labelFont();
    const qreal w = labelWidth();
    // Symbol and text are centred as one block starting half of labelWidth left of centre;
    // labelWidth must measure with the same font and gaps as drawn here, or the block sits off
    // centre.
    qreal x = rect.center().x() - w / 2.0;
    if (!m_symbol.isEmpty()) {
        SymbolIcons::paint(p, m_symbol, QRectF(x, rect.center().y() - kSymbolSize / 2, kSymbolSize, kSymbolSize),
                           color);
        x += kSymbolSize + kSymbolGap;
    }
    if (!text().isEmpty()) {
        p.setFont(f);
        p.setPen(color);
        // The text rectangle reaches 2 pixels past the right edge, leaving slack beyond the
        // measured width.
        p.drawText(QRectF(x, rect.top(), rect.right() - x + 2, rect.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
}

void Button::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r = rect();
    const bool down = isDown();
    std::visit(Overloaded{
                   [&](const PrimaryButtonStyle&) {
                       // A disabled button is drawn at 45% opacity, fill, ring and label together.
                       p.setOpacity(isEnabled() ? 1.0 : 0.45);
                       fillRounded(p, r, kRadius, tokenColor(*this, down ? Deck::orangePressed : Deck::orangeButton));
                       paintFocusRing(p, *this, r, kRadius, true);
                       paintLabel(p, r, Qt::white);
                   },
                   [&](const SecondaryButtonStyle&) {
                       p.setOpacity(isEnabled() ? 1.0 : 0.45);
                       fillRounded(p, r, kRadius, tokenColor(*this, down ? Palette::field : Palette::surface));
                       strokeInside(p, r, kRadius, tokenColor(*this, Palette::control));
                       paintFocusRing(p, *this, r, kRadius);
                       paintLabel(p, r, tokenColor(*this, Palette::ink));
                   },
                   [&](const LinkButtonStyle& s) {
                       // A link has no fill; focus shows as a plate behind it instead of a ring.
                       paintFocusPlate(p, *this, r);
                       const QColor color = tokenColor(*this, down ? Palette::deep : Palette::link);
                       QFont f = labelFont();
                       f.setUnderline(true);
                       p.setFont(f);
                       p.setPen(color);
                       // A link's text is drawn from x 0, left-aligned rather than centred, and
                       // its symbol is not drawn; the width is measured with the plain label font,
                       // before the underline.
                       const qreal tw = textWidth(labelFont(), text());
                       p.drawText(QRectF(0, 0, tw + 1, r.height()),
                                  Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
                       if (s.web) {
                           // The arrow follows the text by kArrowGap, matching the width sizeHint
                           // reserves for it.
                           const QRectF arrow(tw + kArrowGap, r.center().y() - kArrowSize / 2, kArrowSize, kArrowSize);
                           SymbolIcons::paint(p, QStringLiteral("arrow.up.right"), arrow, color);
                       }
                   },
                   [&](const ToolbarButtonStyle&) {
                       p.setOpacity(isEnabled() ? 1.0 : 0.5);
                       fillRounded(p, r, kRadius, tokenColor(*this, down ? Palette::field : Palette::surface));
                       strokeInside(p, r, kRadius, tokenColor(*this, Palette::control));
                       paintFocusRing(p, *this, r, kRadius);
                       // Only the toolbar style reads m_destructive; the other styles ignore it.
                       paintLabel(p, r, tokenColor(*this, m_destructive ? Palette::danger : Palette::ink));
                   },
               },
               m_style);
}

} // namespace typlark::ui
