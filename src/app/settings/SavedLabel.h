// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QVariantAnimation;

namespace typlark::app {

class SavedToast;

// The "SAVED" mark of the page heading: a check and the word in the success
// colour, fading in and out with the toast over 0.2 s. It keeps its width
// while invisible, so the heading never moves.
class SavedLabel : public QWidget {
public:
    static constexpr int labelWidth = 72;

    explicit SavedLabel(SavedToast& toast, QWidget* parent = nullptr);

    // 0 hidden … 1 shown; the value being drawn.
    qreal opacity() const { return m_opacity; }
    // Where the fade is heading.
    bool shown() const { return m_target > 0.5; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fadeTo(qreal target);

    QVariantAnimation* m_animation;
    qreal m_opacity = 0;
    qreal m_target = 0;
};

} // namespace typlark::app
