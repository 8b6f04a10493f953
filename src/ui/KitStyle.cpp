// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/KitStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include "ui/Appearance.h"
#include "ui/DynamicColor.h"
#include "ui/FocusRing.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/SymbolIcons.h"

namespace typlark::ui {

namespace {

// This is the shortest slider in pixels, also reported as PM_ScrollBarSliderMin. A bar shorter
// than this gets a slider as long as the bar.
constexpr int kSliderMin = 24;
constexpr qreal kFocusWidth = 2;

// The appearance comes from the option's palette, so each element follows the palette of the
// widget being styled.
QColor token(const DynamicColor& color, const QStyleOption& option)
{
    return resolve(color, appearanceOf(option.palette));
}

QRectF inset(const QRect& rect, qreal by)
{
    return QRectF(rect).adjusted(by, by, -by, -by);
}

// The check's points are fractions of the box, so the mark scales with the indicator size.
void drawCheckMark(QPainter& p, const QRectF& box, const QColor& color)
{
    QPainterPath mark;
    mark.moveTo(box.left() + box.width() * 0.26, box.top() + box.height() * 0.53);
    mark.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.70);
    mark.lineTo(box.left() + box.width() * 0.75, box.top() + box.height() * 0.32);
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(mark);
}

} // namespace

// Anything not overridden below is passed to the Fusion style this proxies.
KitStyle::KitStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

// Scroll bar thickness and check/radio indicator size come from the class constants, so Qt lays
// these controls out at the size this style draws.
int KitStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return scrollBarExtent;
    case PM_ScrollBarSliderMin:
        return kSliderMin;
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return indicatorSize;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int KitStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const
{
    switch (hint) {
    // Scroll bars get no context menu and stay visible rather than transient.
    case SH_ScrollBar_ContextMenu:
        return 0;
    case SH_ScrollBar_Transient:
        return 0;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

QRect KitStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                               const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    // Only scroll bars get custom geometry. Any other control, or an option that is not a slider
    // option, goes to Fusion.
    if (control != CC_ScrollBar || !bar) {
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    }
    // No arrow buttons: the groove is the whole bar.
    const QRect r = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? r.width() : r.height();
    // Equal minimum and maximum means nothing to scroll, so the slider fills the bar and
    // drawComplexControl then paints nothing.
    int sliderLength = length;
    if (bar->maximum != bar->minimum) {
        const qint64 range = qint64(bar->maximum) - bar->minimum;
        // The slider length is the page's share of the content, computed in 64 bits so large
        // ranges cannot overflow. For example, length 200, range 0–300 and pageStep 100 give 100 ×
        // 200 / 400 = 50.
        sliderLength = int(qint64(bar->pageStep) * length / (range + bar->pageStep));
        // qMin keeps the lower bound at or below the length, so qBound's limits stay ordered. For
        // example, a bar 10 long gets a 10-pixel slider.
        sliderLength = qBound(qMin(kSliderMin, length), sliderLength, length);
    }
    // The slider's offset lies within the free space, length − sliderLength, reversed when
    // upsideDown. With the numbers above, value 150 gives 150 × 150 / 300 = 75.
    const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - sliderLength,
                                              bar->upsideDown);
    const auto along = [&](int from, int size) {
        return horizontal ? QRect(r.left() + from, r.top(), size, r.height())
                          : QRect(r.left(), r.top() + from, r.width(), size);
    };
    switch (subControl) {
    case SC_ScrollBarAddLine:
    case SC_ScrollBarSubLine:
        // Empty arrow rects mean the arrow buttons take no space.
        return {};
    case SC_ScrollBarGroove:
        return r;
    case SC_ScrollBarSlider:
        return along(start, sliderLength);
    case SC_ScrollBarSubPage:
        // The sub-page area runs from the bar's start to the slider, and the add-page area from
        // the slider's end to the bar's end.
        return along(0, start);
    case SC_ScrollBarAddPage:
        return along(start + sliderLength, length - start - sliderLength);
    default:
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    }
}

void KitStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const
{
    if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option); control == CC_ScrollBar && bar) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect slider = subControlRect(control, option, SC_ScrollBarSlider, widget);
        // Opacity rises from 0.28 at rest, to 0.42 when hovered on the slider, to 0.55 while the
        // slider is pressed.
        const bool active = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & State_MouseOver);
        const bool pressed = bar->state & State_Sunken && (bar->activeSubControls & SC_ScrollBarSlider);
        const qreal opacity = pressed ? 0.55 : active ? 0.42 : 0.28;
        // A bar with nothing to scroll draws nothing, and the groove is never painted.
        if (bar->maximum != bar->minimum) {
            fillRounded(*painter, inset(slider, 2), -1, withOpacity(token(Palette::ink, *bar), opacity));
        }
        painter->restore();
        return;
    }
    if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        control == CC_ComboBox && combo && !combo->editable) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Disabled combos are drawn at 45% opacity, as the indicators below are.
        painter->setOpacity(combo->state & State_Enabled ? 1.0 : 0.45);
        fillRounded(*painter, QRectF(combo->rect), 6, token(Palette::field, *combo));
        strokeInside(*painter, QRectF(combo->rect), 6, token(Palette::control, *combo));
        // With no widget, the ring follows the focus state alone, since showsFocus needs a widget.
        if ((combo->state & State_HasFocus) && (!widget || showsFocus(*widget))) {
            strokeInside(*painter, QRectF(combo->rect), 6, token(Palette::accent, *combo), kFocusWidth);
        }
        const QRect arrow = subControlRect(control, option, SC_ComboBoxArrow, widget);
        // The 9-pixel chevron is centred on Fusion's arrow rect. The half-pixel shift offsets
        // QRect::center rounding down on even sizes.
        const qreal size = 9;
        SymbolIcons::paint(*painter, QStringLiteral("chevron.up.chevron.down"),
                           QRectF(arrow.center().x() - size / 2 + 0.5, arrow.center().y() - size / 2 + 0.5, size, size),
                           token(Palette::muted, *combo));
        painter->restore();
        return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void KitStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    const bool enabled = option->state & State_Enabled;
    switch (element) {
    case PE_IndicatorCheckBox: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setOpacity(enabled ? 1.0 : 0.45);
        const QRectF box = inset(option->rect, 0.5);
        // A partly checked box (NoChange) also counts as on: it gets the accent fill with a
        // horizontal bar instead of the check.
        const bool on = option->state & (State_On | State_NoChange);
        if (on) {
            fillRounded(*painter, box, 4, token(Palette::accent, *option));
            if (option->state & State_NoChange) {
                painter->setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
                painter->drawLine(QPointF(box.left() + box.width() * 0.28, box.center().y()),
                                  QPointF(box.right() - box.width() * 0.28, box.center().y()));
            } else {
                drawCheckMark(*painter, box, Qt::white);
            }
        } else {
            fillRounded(*painter, box, 4, token(Palette::field, *option));
            strokeInside(*painter, box, 4, token(Palette::control, *option));
        }
        painter->restore();
        return;
    }
    case PE_IndicatorRadioButton: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setOpacity(enabled ? 1.0 : 0.45);
        // The half-pixel inset keeps the antialiased edge inside the option rect.
        const QRectF circle = inset(option->rect, 0.5);
        if (option->state & State_On) {
            fillRounded(*painter, circle, -1, token(Palette::accent, *option));
            // The white dot is 38% of the circle's width and is centred on it.
            const qreal dot = circle.width() * 0.38;
            fillRounded(*painter, QRectF(circle.center() - QPointF(dot / 2, dot / 2), QSizeF(dot, dot)), -1, Qt::white);
        } else {
            fillRounded(*painter, circle, -1, token(Palette::field, *option));
            strokeInside(*painter, circle, -1, token(Palette::control, *option));
        }
        painter->restore();
        return;
    }
    case PE_FrameFocusRect: {
        // Focus rects are skipped for widgets where showsFocus says no. With no widget, the rect
        // is always drawn.
        if (widget && !showsFocus(*widget)) {
            return;
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The rect is stroked inside with the kit's 2-pixel width, a 4-pixel radius, and the same
        // accent as the combo's focus ring.
        strokeInside(*painter, QRectF(option->rect), 4, token(Palette::accent, *option), kFocusWidth);
        painter->restore();
        return;
    }
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void installKitStyle()
{
    // The application owns a style set this way.
    QApplication::setStyle(new KitStyle);
    // Focus tracking starts together with the style, so the showsFocus checks this style makes
    // know how each widget got the focus.
    trackFocusSource();
}

} // namespace typlark::ui
