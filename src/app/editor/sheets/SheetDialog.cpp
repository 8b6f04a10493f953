// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/sheets/SheetDialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "ui/Button.h"
#include "ui/Palette.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

// A window-modal dialog on the editor window, with a fixed width and a background filled from the
// palette's Window role.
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
}

// Runs at most once: m_dismissed blocks both repeat clicks and the reject() call that follows. The
// QPointer detects whether the host's callback destroyed the dialog, so the hide() afterwards only
// touches a dialog that still exists and is still shown.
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

// The editor's frame height, title bar included. With no parent window there is no height, and the
// card list falls back to its cap.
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

// Adds a right-aligned Done button. Both a click on it and Return (through the default action) end
// the sheet through dismiss().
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

void SheetDialog::keyPressEvent(QKeyEvent* event)
{
    // Keypad Enter carries KeypadModifier, so it counts as a plain key too.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (m_defaultAction) {
            m_defaultAction();
        }
        // The key is accepted even when no action is set, so QDialog's own Return and Escape
        // handling never runs for plain keys.
        event->accept();
        return;
    }
    if (plain && event->key() == Qt::Key_Escape) {
        if (m_cancelAction) {
            m_cancelAction();
        }
        event->accept();
        return;
    }
    // Keys with modifiers and every other key go on to QDialog.
    QDialog::keyPressEvent(event);
}

void SheetDialog::reject()
{
    // The window closed some other way: the sheet is over.
    dismiss();
    // dismiss() runs first; its flag keeps a later call from running the host callback again.
    QDialog::reject();
}

} // namespace typlark::app
