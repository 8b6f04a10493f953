// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>

namespace typlark::ui {

// The on/off switch of deck forms: a 34 × 20 capsule with a white knob,
// accent blue when on. Only a press animates the knob.
class DeckSwitch : public QAbstractButton {
public:
    // `showsLabel` false hides the text (rows that show their own title).
    DeckSwitch(const QString& label, bool showsLabel, QWidget* parent = nullptr);

    // Knob position, 0 at the leading end, 1 at the trailing end.
    qreal knobPosition() const;
    bool animating() const { return m_animation->state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QRectF trackRect() const;
    bool m_showsLabel;
    QVariantAnimation* m_animation;
};

// A switch inside a form row that shows its own title.
DeckSwitch* brandSwitch(const QString& accessibleLabel, QWidget* parent = nullptr);
// A switch with its label 8 pixels to its left.
DeckSwitch* brandSwitchLabelled(const QString& label, QWidget* parent = nullptr);

} // namespace typlark::ui
