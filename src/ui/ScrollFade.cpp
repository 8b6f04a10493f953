// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ScrollFade.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/SymbolIcons.h"
#include "ui/Typo.h"

namespace typlark::ui {

namespace {
// How many pixels of hidden content an edge must have before its fade shows, the depth of the top
// fade, and how long a fade takes.
constexpr int kThreshold = 6;
constexpr int kTopDepth = 28;
constexpr int kFadeMs = 150;
} // namespace

// One edge's gradient, drawn at an opacity that fades in and out.
class FadeOverlay : public QWidget {
public:
    FadeOverlay(QWidget* parent, const DynamicColor& ground, bool bottom, bool pill)
        : QWidget(parent)
        , m_ground(ground)
        , m_bottom(bottom)
        , m_pill(pill)
    {
        // Mouse events pass through the overlay to the content underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        m_animation->setDuration(kFadeMs);
        m_animation->setEasingCurve(QEasingCurve::OutCubic);
        // Each animation step sets the opacity, and the overlay is hidden at 0 so it is not
        // painted while fully faded out.
        QObject::connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_opacity = v.toReal();
            setVisible(m_opacity > 0);
            update();
        });
        // Starts hidden with opacity 0, which matches the edge flags being false at the start.
        hide();
    }

    void setPresent(bool present, bool animate)
    {
        const qreal target = present ? 1.0 : 0.0;
        // Any running fade is stopped. An animated change starts from the current opacity, so a
        // fade that reverses halfway goes on from where it stopped.
        m_animation->stop();
        if (!animate) {
            m_opacity = target;
            setVisible(present);
            update();
            return;
        }
        m_animation->setStartValue(m_opacity);
        m_animation->setEndValue(target);
        m_animation->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setOpacity(m_opacity);
        const QColor ground = tokenColor(*this, m_ground);
        // A vertical gradient over the overlay's height. The bottom fade is clear at its top, 92%
        // of the ground at 62% of its height and solid at its bottom; the top fade runs from solid
        // down to clear.
        QLinearGradient g(0, 0, 0, height());
        if (m_bottom) {
            g.setColorAt(0, withOpacity(ground, 0));
            g.setColorAt(0.62, withOpacity(ground, 0.92));
            g.setColorAt(1, ground);
        } else {
            g.setColorAt(0, ground);
            g.setColorAt(1, withOpacity(ground, 0));
        }
        p.fillRect(rect(), g);
        if (m_bottom && m_pill) {
            paintPill(p, ground);
        }
    }

private:
    void paintPill(QPainter& p, const QColor& ground)
    {
        const QString text = QStringLiteral("More below");
        const QFont f = Typo::caption();
        const qreal chevron = 9;
        // The width is the text, a 5-pixel gap, the 9-pixel chevron, and 10 pixels of padding on
        // each side.
        const qreal w = textWidth(f, text) + 5 + chevron + 20;
        const qreal h = textHeight(f) + 6;
        // Centred horizontally and placed 8 pixels above the bottom of the overlay.
        const QRectF pill((width() - w) / 2.0, height() - 8 - h, w, h);
        // A negative radius draws the pill as a capsule in the ground colour.
        fillRounded(p, pill, -1, ground);
        const QColor muted = tokenColor(*this, Palette::muted);
        p.setFont(f);
        p.setPen(muted);
        // One extra pixel of width keeps the last letter from being clipped.
        p.drawText(QRectF(pill.left() + 10, pill.top(), textWidth(f, text) + 1, h),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        SymbolIcons::paint(p, QStringLiteral("chevron.down"),
                           QRectF(pill.right() - 10 - chevron, pill.center().y() - chevron / 2, chevron, chevron),
                           muted);
    }

    DynamicColor m_ground;
    bool m_bottom;
    bool m_pill;
    qreal m_opacity = 0;
    QVariantAnimation* m_animation = new QVariantAnimation(this);
};

ScrollFade::ScrollFade(QAbstractScrollArea& area, const DynamicColor& ground, int depth)
    : QObject(&area)
    , m_area(&area)
    , m_viewport(area.viewport())
    , m_depth(depth)
{
    // The pill is drawn only when depth is at least 60, which is the same test showsPill uses.
    m_bottom = new FadeOverlay(area.viewport(), ground, true, depth >= 60);
    m_top = new FadeOverlay(area.viewport(), ground, false, false);
    QScrollBar* bar = area.verticalScrollBar();
    // Scrolling fades the edges in and out; new content (another page, a
    // section that grew) sets them at once, or a short page that replaced a
    // long one would show "More below" while it fades out.
    connect(bar, &QScrollBar::valueChanged, this, [this] { recompute(m_area->isVisible()); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { recompute(false); });
    // The viewport filter keeps the overlays placed on resize and above any child added later.
    area.viewport()->installEventFilter(this);
    // Placing and computing once here makes the first state correct before any scroll happens.
    place();
    recompute(false);
}

ScrollFade* scrollFade(QAbstractScrollArea& area, const DynamicColor& ground, int depth)
{
    return new ScrollFade(area, ground, depth);
}

std::pair<bool, bool> ScrollFade::edges(int value, int maximum)
{
    // For example, with maximum 200 and value 195 there are 5 pixels below, which is not more than
    // 6, so below is false; above is true since 195 > 6.
    return {maximum - value > kThreshold, value > kThreshold};
}

bool ScrollFade::eventFilter(QObject* watched, QEvent* event)
{
    // Compared with the stored pointer and not through m_area, because the area may already be
    // half destroyed when its viewport's children are removed.
    if (watched == m_viewport) {
        if (event->type() == QEvent::Resize) {
            place();
        } else if (event->type() == QEvent::ChildAdded) {
            // Content added later must stay under the fades.
            m_bottom->raise();
            m_top->raise();
        }
    }
    return QObject::eventFilter(watched, event);
}

void ScrollFade::place()
{
    QWidget* viewport = m_area->viewport();
    const int w = viewport->width();
    // The bottom fade sits along the viewport's bottom edge with the configured depth; the top
    // fade always has a depth of 28.
    m_bottom->setGeometry(0, viewport->height() - m_depth, w, m_depth);
    m_top->setGeometry(0, 0, w, kTopDepth);
    // Raising both keeps them above the content, with the top fade last.
    m_bottom->raise();
    m_top->raise();
}

void ScrollFade::recompute(bool animate)
{
    const QScrollBar* bar = m_area->verticalScrollBar();
    const auto [below, above] = edges(bar->value(), bar->maximum());
    // Nothing changes when neither edge flag changed, so a fade already running is not restarted.
    if (below == m_below && above == m_above) {
        return;
    }
    if (below != m_below) {
        m_bottom->setPresent(below, animate);
    }
    if (above != m_above) {
        m_top->setPresent(above, animate);
    }
    m_below = below;
    m_above = above;
}

} // namespace typlark::ui
