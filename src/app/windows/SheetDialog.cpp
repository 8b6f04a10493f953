// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/SheetDialog.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "app/windows/SheetKeys.h"
#include "ui/Button.h"
#include "ui/Palette.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

SheetDialog::SheetDialog(int width, std::function<void()> dismiss, QWidget* editorWindow)
    : QDialog(editorWindow)
    , m_dismiss(std::move(dismiss))
{
    setWindowModality(Qt::WindowModal);
    // The editor's palette (its appearance) reaches the sheet.
    setAttribute(Qt::WA_WindowPropagation);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    setFixedWidth(width);
    setSizeGripEnabled(false);
    new SheetKeys(
        *this,
        [this] {
            if (m_cancelAction) {
                m_cancelAction();
            } else {
                SheetDialog::dismiss();
            }
        },
        [this] {
            if (m_defaultAction) {
                m_defaultAction();
            }
        });
}

void SheetDialog::dismiss()
{
    if (m_dismissed) {
        return;
    }
    m_dismissed = true;
    QPointer<SheetDialog> self(this);
    if (m_dismiss) {
        m_dismiss();
    }
    // Shown without a host (tests), the dialog closes itself.
    if (self && isVisible()) {
        hide();
    }
}

std::optional<int> SheetDialog::editorHeight() const
{
    if (const QWidget* editor = parentWidget()) {
        return editor->frameGeometry().height();
    }
    return std::nullopt;
}

QLabel* SheetDialog::title(const QString& text, QWidget* parent)
{
    // The window carries the title too: the desktop and its tools name it.
    if (parent && parent->isWindow()) {
        parent->setWindowTitle(text);
    }
    auto* label = new ui::TokenLabel(text, ui::Typo::headline(), ui::Palette::ink, parent);
    label->setWordWrap(true);
    return label;
}

void SheetDialog::fitHeight(QScrollArea& scroll, int tallest)
{
    QWidget* content = scroll.widget();
    if (!content || !layout()) {
        return;
    }
    const QLayout* column = content->layout();
    const int contentHeight = column && column->hasHeightForWidth() ? column->totalHeightForWidth(width())
                                                                    : content->sizeHint().height();
    // What stands around the content, each part at the height it wants; a
    // part added while the sheet is up is not shown yet, and the layout's
    // own hint would leave it out.
    const QMargins margins = layout()->contentsMargins();
    int wanted = margins.top() + margins.bottom() + contentHeight;
    int parts = 1;
    for (int i = 0; i < layout()->count(); ++i) {
        const QLayoutItem* item = layout()->itemAt(i);
        const QWidget* part = item->widget();
        if (part == &scroll || (part && part->isHidden() && part->testAttribute(Qt::WA_WState_ExplicitShowHide))) {
            continue;
        }
        wanted += part ? part->sizeHint().height() : item->sizeHint().height();
        ++parts;
    }
    if (const auto* box = qobject_cast<const QBoxLayout*>(layout())) {
        wanted += std::max(box->spacing(), 0) * (parts - 1);
    }
    setFixedHeight(std::min(wanted, tallest));
    // Some rows only know their height once laid out at their width: what
    // still scrolls then is added, up to the limit.
    QTimer::singleShot(0, this, [this, scroll = QPointer<QScrollArea>(&scroll), tallest] {
        const int more = scroll ? scroll->verticalScrollBar()->maximum() : 0;
        if (more > 0 && height() < tallest) {
            setFixedHeight(std::min(height() + more, tallest));
        }
    });
}

void SheetDialog::addDoneRow(QVBoxLayout& column)
{
    auto* closing = new QHBoxLayout;
    closing->addStretch(1);
    auto* done = new ui::Button(QStringLiteral("Done"), ui::ButtonStyles::primary, this);
    done->setObjectName(QStringLiteral("done"));
    closing->addWidget(done);
    column.addLayout(closing);
    connect(done, &QAbstractButton::clicked, this, &SheetDialog::dismiss);
    setDefaultAction([this] { dismiss(); });
}

void SheetDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (isAncestorOf(QApplication::focusWidget())) {
        return;
    }
    if (QWidget* first = m_firstFocus ? m_firstFocus.data() : firstControl()) {
        first->setFocus(Qt::OtherFocusReason);
    }
}

namespace {

// What tells a control of a sheet from its siblings: its object name, its
// accessible name, or a button's title.
QString controlName(const QWidget& widget)
{
    if (!widget.objectName().isEmpty()) {
        return widget.objectName();
    }
    if (!widget.accessibleName().isEmpty()) {
        return widget.accessibleName();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        return button->text();
    }
    return {};
}

} // namespace

SheetDialog::FocusMark SheetDialog::markFocus() const
{
    // The sheet's own focus child: it may not be the active window yet.
    const QWidget* focus = focusWidget();
    if (!focus || !(focus == this || isAncestorOf(focus))) {
        return {};
    }
    return {true, controlName(*focus)};
}

void SheetDialog::restoreFocus(const FocusMark& mark)
{
    if (!mark.inside || !isVisible()) {
        return;
    }
    if (!mark.name.isEmpty()) {
        for (QWidget* widget : findChildren<QWidget*>()) {
            if (widget->isVisibleTo(this) && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)
                && controlName(*widget) == mark.name) {
                widget->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    }
    if (QWidget* first = m_firstFocus && m_firstFocus->isVisibleTo(this) ? m_firstFocus.data() : firstControl()) {
        first->setFocus(Qt::OtherFocusReason);
    }
}

QWidget* SheetDialog::firstControl() const
{
    // The first control Tab reaches; a scrolling area is only the frame
    // around the controls, and a ring on it shows nothing.
    for (QWidget* widget = nextInFocusChain(); widget && widget != this; widget = widget->nextInFocusChain()) {
        if (isAncestorOf(widget) && widget->isVisibleTo(this) && widget->isEnabled()
            && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !qobject_cast<QAbstractScrollArea*>(widget)) {
            return widget;
        }
    }
    return nullptr;
}

void SheetDialog::reject()
{
    // The window closed some other way: the sheet is over.
    dismiss();
    QDialog::reject();
}

} // namespace typlark::app
