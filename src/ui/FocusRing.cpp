// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/FocusRing.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include "ui/Paint.h"
#include "ui/Palette.h"

namespace typlark::ui {

namespace {

constexpr qreal kRingWidth = 2;
// Dynamic property set on a widget while its focus came from a click.
const char* const kByMouse = "typlarkFocusByMouse";

// Marks each widget that takes the focus with how it got it. A key pressed
// in a widget a click had focused turns its ring on.
class FocusSource : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Once installed on the application, this filter sees every FocusIn of every widget.
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            switch (static_cast<QFocusEvent*>(event)->reason()) {
            case Qt::MouseFocusReason:
                widget->setProperty(kByMouse, true);
                break;
            case Qt::TabFocusReason:
            case Qt::BacktabFocusReason:
            case Qt::ShortcutFocusReason:
            case Qt::OtherFocusReason:
                widget->setProperty(kByMouse, QVariant());
                break;
            default:
                // The window coming back, a popup or menu closing: focus
                // returns as it was.
                break;
            }
        } else if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Modifier keys alone do not count, so pressing Shift or Control leaves a clicked
            // widget without its ring.
            const bool modifier = key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt
                || key == Qt::Key_Meta || key == Qt::Key_AltGr;
            // Only a widget that has focus and got it by mouse is changed; the repaint shows the
            // ring at once.
            if (!modifier && widget->hasFocus() && widget->property(kByMouse).toBool()) {
                widget->setProperty(kByMouse, QVariant());
                widget->update();
            }
        }
        // Returning false lets every event go on to its target unchanged.
        return false;
    }
};

} // namespace

bool showsFocus(const QWidget& widget)
{
    // Widgets that take text input show the ring however they got focus; others show it unless the
    // focus came from a click with no key pressed since.
    return widget.hasFocus()
        && (widget.testAttribute(Qt::WA_InputMethodEnabled) || !widget.property(kByMouse).toBool());
}

void trackFocusSource()
{
    auto* app = QCoreApplication::instance();
    // Runs once per application: a later call finds the named child and returns; with no
    // application yet, nothing is installed.
    if (!app || app->findChild<QObject*>(QStringLiteral("typlark-focus-source"), Qt::FindDirectChildrenOnly)) {
        return;
    }
    auto* source = new FocusSource(app);
    source->setObjectName(QStringLiteral("typlark-focus-source"));
    app->installEventFilter(source);
}

void paintFocusRing(QPainter& painter, const QWidget& widget, const QRectF& rect, qreal radius, bool filled)
{
    if (showsFocus(widget)) {
        strokeFocusRing(painter, widget, rect, radius, filled);
    }
}

void strokeFocusRing(QPainter& painter, const QWidget& widget, const QRectF& rect, qreal radius, bool filled)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // On a fill of the accent or the brand colour an accent ring would
    // vanish: filled controls get an ink ring.
    strokeInside(painter, rect, radius, tokenColor(widget, filled ? Palette::ink : Palette::accent), kRingWidth);
    if (filled) {
        const QRectF inner = rect.adjusted(kRingWidth, kRingWidth, -kRingWidth, -kRingWidth);
        // The white line sits just inside the 2-pixel ring, its radius reduced by the ring width,
        // 6 becoming 4; a negative radius passes through unchanged.
        strokeInside(painter, inner, radius < 0 ? radius : qMax<qreal>(0, radius - kRingWidth),
                     withOpacity(Qt::white, 0.9), 1);
    }
    // save and restore keep the caller's render hints, pen and brush as they were.
    painter.restore();
}

void paintFocusPlate(QPainter& painter, const QWidget& widget, const QRectF& rect, qreal radius)
{
    if (!showsFocus(widget)) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Instead of a ring, the plate fills the rect with the strong tint and outlines it in the
    // accent, under the same rule for when focus shows.
    fillRounded(painter, rect, radius, tokenColor(widget, Palette::tintStrong));
    strokeInside(painter, rect, radius, tokenColor(widget, Palette::accent), 1);
    painter.restore();
}

} // namespace typlark::ui
