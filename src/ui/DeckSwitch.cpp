// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DeckSwitch.h"

#include <QPainter>
#include <QtMath>

#include "ui/FocusRing.h"
#include "ui/Paint.h"
#include "ui/Palette.h"

namespace typlark::ui {

namespace {
// Track 34 × 20; the knob is inset 2.5 on every side; a shown label ends 8 pixels before the
// track.
constexpr qreal kTrackW = 34;
constexpr qreal kTrackH = 20;
constexpr qreal kInset = 2.5;
constexpr qreal kLabelGap = 8;
} // namespace

DeckSwitch::DeckSwitch(const QString& label, bool showsLabel, QWidget* parent)
    : QAbstractButton(parent)
    , m_showsLabel(showsLabel)
    , m_animation(new QVariantAnimation(this))
{
    setText(label);
    setAccessibleName(label);
    setCheckable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation->setDuration(120);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation frame only repaints; paintEvent reads the knob position from the animation.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // A press animates; a change made elsewhere moves the knob at once.
    connect(this, &QAbstractButton::clicked, this, [this](bool on) {
        // Stopping any run still in progress lets a quick second press start afresh from the
        // opposite end instead of continuing the old run.
        m_animation->stop();
        m_animation->setStartValue(on ? 0.0 : 1.0);
        m_animation->setEndValue(on ? 1.0 : 0.0);
        m_animation->start();
    });
    connect(this, &QAbstractButton::toggled, this, [this] {
        // While a press animates, the animation drives the repaints; a toggle from setChecked
        // repaints at once with the knob at its end.
        if (!animating()) {
            update();
        }
    });
}

qreal DeckSwitch::knobPosition() const
{
    // Outside an animation the position follows the checked state, 0 off and 1 on.
    return animating() ? m_animation->currentValue().toReal() : (isChecked() ? 1.0 : 0.0);
}

QSize DeckSwitch::sizeHint() const
{
    qreal w = kTrackW;
    qreal h = kTrackH;
    if (m_showsLabel && !text().isEmpty()) {
        w += textWidth(font(), text()) + kLabelGap;
        h = qMax(h, textHeight(font()));
    }
    return {qCeil(w), qCeil(h)};
}

QRectF DeckSwitch::trackRect() const
{
    // The track is pinned to the right edge and centred vertically, leaving the room to its left
    // for a label.
    return {width() - kTrackW, (height() - kTrackH) / 2.0, kTrackW, kTrackH};
}

bool DeckSwitch::hitButton(const QPoint& pos) const
{
    // Without a shown label only the track takes clicks; with one, the whole widget does.
    return trackRect().contains(pos) || (m_showsLabel && rect().contains(pos));
}

void DeckSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1.0 : 0.45);
    if (m_showsLabel && !text().isEmpty()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        p.drawText(QRectF(0, 0, width() - kTrackW - kLabelGap, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    const bool on = isChecked();
    const QRectF track = trackRect();
    fillRounded(p, track, -1, tokenColor(*this, on ? Palette::accent : Palette::field));
    strokeInside(p, track, -1, tokenColor(*this, on ? Palette::accent : Palette::control));
    paintFocusRing(p, *this, track, -1, on);

    // The knob is 20 - 5 = 15 across and travels 34 - 5 - 15 = 14 pixels, so at position 0.5 its
    // left edge sits at track.left + 2.5 + 7.
    const qreal d = kTrackH - kInset * 2;
    const qreal travel = kTrackW - kInset * 2 - d;
    const QRectF knob(track.left() + kInset + travel * knobPosition(), track.top() + kInset, d, d);
    p.setPen(Qt::NoPen);
    // A soft shadow at about 11 % black, half a pixel lower and a pixel larger than the knob.
    p.setBrush(QColor(0, 0, 0, int(0.22 * 255 / 2)));
    p.drawEllipse(knob.translated(0, 0.5).adjusted(-0.5, -0.5, 0.5, 0.5));
    p.setBrush(Qt::white);
    p.drawEllipse(knob);
    // When off, a thin dark outline keeps the white knob distinct from the field colour of the
    // track.
    if (!on) {
        p.setPen(QPen(QColor(0, 0, 0, int(0.18 * 255)), 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(knob.adjusted(0.25, 0.25, -0.25, -0.25));
    }
}

DeckSwitch* brandSwitch(const QString& accessibleLabel, QWidget* parent)
{
    return new DeckSwitch(accessibleLabel, false, parent);
}

DeckSwitch* brandSwitchLabelled(const QString& label, QWidget* parent)
{
    return new DeckSwitch(label, true, parent);
}

} // namespace typlark::ui
