// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TokenLabel.h"

#include <QEvent>
#include <QFontMetrics>

#include "ui/Appearance.h"

namespace typlark::ui {

TokenLabel::TokenLabel(const QString& text, const QFont& font, const DynamicColor& color, QWidget* parent)
    : QLabel(text, parent)
    , m_color(color)
    , m_full(text)
{
    setFont(font);
    // Plain text, so angle brackets or tags in the string are shown literally and never read as
    // rich text.
    setTextFormat(Qt::PlainText);
    applyColor();
}

void TokenLabel::setColor(const DynamicColor& color)
{
    m_color = color;
    applyColor();
}

void TokenLabel::setElideMode(Qt::TextElideMode mode)
{
    m_elide = mode;
    // With eliding on, the horizontal policy becomes Ignored so a layout may make the label
    // narrower than its text. ElideNone goes back to Preferred, and the vertical policy is kept.
    setSizePolicy(mode == Qt::ElideNone ? QSizePolicy::Preferred : QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    applyElision();
}

void TokenLabel::setFullText(const QString& text)
{
    m_full = text;
    setText(text);
    applyElision();
}

QSize TokenLabel::minimumSizeHint() const
{
    if (m_elide == Qt::ElideNone) {
        return QLabel::minimumSizeHint();
    }
    // An eliding label shrinks no further than three ellipsis widths.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, QLabel::minimumSizeHint().height()};
}

void TokenLabel::applyColor()
{
    // The disabled colours stay the appearance's own: words in a switched
    // off row look switched off, however often the appearance changed.
    const QColor wanted = resolve(m_color, appearanceOf(*this));
    QPalette p = palette();
    bool changed = false;
    // Only the Active and Inactive groups are set; the Disabled group is left untouched.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        for (const auto role : {QPalette::WindowText, QPalette::Text}) {
            if (p.color(group, role) != wanted) {
                p.setColor(group, role, wanted);
                changed = true;
            }
        }
    }
    // Only a real change: the palette change it causes comes back here.
    if (changed) {
        setPalette(p);
    }
}

void TokenLabel::applyElision()
{
    if (m_elide == Qt::ElideNone) {
        if (text() != m_full) {
            setText(m_full);
        }
        return;
    }
    // Elides to the width inside the margins: with ElideRight, "abcdefgh" in too little room shows
    // as, say, "abcd…".
    const QString shown = fontMetrics().elidedText(m_full, m_elide, contentsRect().width());
    if (shown != text()) {
        setText(shown);
    }
}

void TokenLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // Any palette change, from outside or from the appearance, would overwrite the token
        // colour, so it is applied again on top.
        applyColor();
    } else if (event->type() == QEvent::FontChange) {
        // A new font gives new text widths, so the text is elided again.
        applyElision();
    }
}

void TokenLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // The base class handles the resize first, so contentsRect already has the new size when the
    // text is elided.
    applyElision();
}

} // namespace typlark::ui
