// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/SavedLabel.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>
#include <QtMath>

#include "app/settings/SavedToast.h"
#include "ui/Deck.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/SymbolIcons.h"

namespace typlark::app {

namespace {
// The word is drawn in the kicker font and measured each paint, so the space it takes follows that
// font rather than a stored width.
const QString kWord = QStringLiteral("SAVED");
// Space between the check symbol and the word.
constexpr qreal kGap = 5;
// Side of the square check symbol, and also the smallest height the label asks for.
constexpr qreal kSymbol = 11;
} // namespace

// The label starts at the toast's current state with no fade, so a page built while the toast
// shows has the mark up at once.
SavedLabel::SavedLabel(SavedToast& toast, QWidget* parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Saved"));
    m_animation->setDuration(200);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    // Each animation step stores the value and repaints; paintEvent only reads m_opacity.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toReal();
        update();
    });
    m_target = toast.visible() ? 1 : 0;
    m_opacity = m_target;
    connect(&toast, &SavedToast::visibleChanged, this, [this](bool visible) { fadeTo(visible ? 1 : 0); });
}

QSize SavedLabel::sizeHint() const
{
    // Height is the taller of the symbol and the kicker text, rounded up: a text height of 13.2
    // gives 14, and one under 11 gives 11.
    return {labelWidth, qCeil(qMax(kSymbol, ui::textHeight(ui::Deck::kicker())))};
}

void SavedLabel::fadeTo(qreal target)
{
    m_target = target;
    // Stopping first and starting from the drawn opacity lets a reversal continue without a jump:
    // hiding at 0.4 runs 0.4 to 0 over the full 200 ms.
    m_animation->stop();
    if (!isVisible()) {
        // Nothing to watch: land at once.
        m_opacity = target;
        update();
        return;
    }
    m_animation->setStartValue(m_opacity);
    m_animation->setEndValue(target);
    m_animation->start();
}

void SavedLabel::paintEvent(QPaintEvent*)
{
    // Fully faded means nothing is drawn at all.
    if (m_opacity <= 0) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    const QColor color = ui::tokenColor(*this, ui::Palette::success);
    const QFont font = ui::Deck::kicker();
    const qreal textW = ui::textWidth(font, kWord);
    // Content at the trailing edge.
    const qreal x = width() - textW - kGap - kSymbol;
    ui::SymbolIcons::paint(p, QStringLiteral("checkmark.circle.fill"),
                           QRectF(x, (height() - kSymbol) / 2.0, kSymbol, kSymbol), color);
    p.setFont(font);
    p.setPen(color);
    // The text box is 2 wider than the measured word, reaching past the right edge, where painting
    // is clipped.
    p.drawText(QRectF(x + kSymbol + kGap, 0, textW + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, kWord);
}

} // namespace typlark::app
