// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LabeledField.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/FieldFrame.h"
#include "ui/FocusRing.h"
#include "ui/Metrics.h"
#include "ui/Palette.h"
#include "ui/RoleTint.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::ui {

namespace {

// Paints the field box behind the control and adds the focus ring while keyboard focus is anywhere
// inside it, because the box itself never takes focus.
class FieldBoxFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintFieldFrame(p, *this, rect(), Metrics::radiusSmall);
        // The control inside has the focus; the box shows it.
        const QWidget* focused = QApplication::focusWidget();
        if (focused && isAncestorOf(focused)) {
            strokeFocusRing(p, *this, rect(), Metrics::radiusSmall);
        }
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The box is installed as a filter on its content, so these are the content's focus
        // changes; repainting redraws or removes the ring, and the event still goes on to the
        // content.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            update();
        }
        return QWidget::eventFilter(watched, event);
    }
};

} // namespace

LabeledField::LabeledField(const QString& label, bool insetsContent, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_caption(new TokenLabel(label, Typo::labelTyped(), Palette::muted, this))
    , m_box(new FieldBoxFrame(this))
    , m_content(content)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    column->addWidget(m_caption);
    column->addWidget(m_box);
    m_box->setFixedHeight(Metrics::controlHeight);
    auto* row = new QHBoxLayout(m_box);
    // With insetsContent the control sits 8 pixels in from each side of the box; without it, the
    // control fills the box from edge to edge.
    const int inset = insetsContent ? 8 : 0;
    row->setContentsMargins(inset, 0, inset, 0);
    row->setSpacing(0);
    if (content) {
        // Only a line edit gets these changes; other controls keep their own frame.
        if (auto* edit = qobject_cast<QLineEdit*>(content)) {
            // The box is the frame; the line edit draws only its text.
            edit->setFrame(false);
            edit->setTextMargins(0, 0, 0, 0);
            // Clearing the Base colour lets the field ground painted by the box show through
            // behind the text.
            clearGround(*edit);
            edit->setAttribute(Qt::WA_MacShowFocusRect, false);
        }
        row->addWidget(content);
        // Without this filter the box would not repaint when its content gains or loses focus.
        content->installEventFilter(m_box);
    }
}

QString LabeledField::label() const
{
    // Reads the caption's fullText rather than its shown text.
    return m_caption->fullText();
}

} // namespace typlark::ui
