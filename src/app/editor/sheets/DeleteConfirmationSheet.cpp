// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SnippetStore.h"

#include "app/editor/sheets/DeleteConfirmationSheet.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/editor/sheets/DeleteQuestion.h"
#include "ui/Button.h"
#include "ui/KeyCap.h"
#include "ui/Palette.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

// Lays out the question, a Ctrl+Z key cap beside the undo hint, and Cancel/Delete buttons. Both
// texts start empty and are filled by refresh().
DeleteConfirmationSheet::DeleteConfirmationSheet(SheetServices services, Deletion deletion,
                                                 std::function<void()> dismiss, QWidget* editorWindow)
    : SheetDialog(width, std::move(dismiss), editorWindow)
    , m_services(services)
    , m_deletion(std::move(deletion))
{
    setObjectName(QStringLiteral("deleteConfirmationSheet"));
    setWindowTitle(QStringLiteral("Delete"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(10);

    m_question = new ui::TokenLabel(QString(), ui::Typo::title(), ui::Palette::ink, this);
    m_question->setObjectName(QStringLiteral("question"));
    m_question->setWordWrap(true);
    column->addWidget(m_question);

    auto* hintRow = new QHBoxLayout;
    hintRow->setSpacing(6);
    // The key cap and the hint read as one line, e.g. "Ctrl+Z puts it back.".
    hintRow->addWidget(new ui::KeyCaps(QStringLiteral("Ctrl+Z"), false, this));
    m_hint = new ui::TokenLabel(QString(), ui::Typo::body(), ui::Palette::muted, this);
    m_hint->setObjectName(QStringLiteral("hint"));
    hintRow->addWidget(m_hint);
    hintRow->addStretch(1);
    column->addLayout(hintRow);

    column->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancelButton = new ui::Button(QStringLiteral("Cancel"), ui::ButtonStyles::secondary, this);
    cancelButton->setObjectName(QStringLiteral("cancel"));
    auto* deleteButton = new ui::Button(QStringLiteral("Delete"), ui::ButtonStyles::primary, this);
    deleteButton->setObjectName(QStringLiteral("delete"));
    buttons->addWidget(cancelButton);
    buttons->addWidget(deleteButton);
    column->addLayout(buttons);
    connect(cancelButton, &QAbstractButton::clicked, this, &DeleteConfirmationSheet::cancel);
    connect(deleteButton, &QAbstractButton::clicked, this, &DeleteConfirmationSheet::confirm);
    // Return and Escape go through the same slots as the Delete and Cancel buttons.
    setDefaultAction([this] { confirm(); });
    setCancelAction([this] { cancel(); });
    // Delete is the default: its ring shows what Return does.
    setFirstFocus(deleteButton);

    // A rename or a sync while the question is up shows at once.
    m_storeSubscription = m_services.store.changed.subscribe([this](core::StoreChange) { refresh(); });
    // Fills the texts for the first time. After this, the store subscription above calls refresh()
    // on every store change.
    refresh();
}

QString DeleteConfirmationSheet::question() const
{
    return m_question->text();
}

QString DeleteConfirmationSheet::hint() const
{
    return m_hint->text();
}

void DeleteConfirmationSheet::refresh()
{
    // Both texts are rebuilt from the current store and deletion on each call. A snippet renamed
    // meanwhile therefore shows its new name.
    m_question->setFullText(QString::fromStdString(deleteQuestion(m_deletion, m_services.store)));
    m_hint->setFullText(QString::fromStdString(deleteUndoHint(m_deletion)));
}

void DeleteConfirmationSheet::confirm()
{
    // The sheet goes first; the model then deletes and registers the undo.
    EditorModel& model = m_services.model;
    // The model reference and a copy of the deletion are taken into locals, so the call after
    // dismiss() reads nothing from the sheet's members.
    const Deletion deletion = m_deletion;
    dismiss();
    model.confirm(deletion);
}

void DeleteConfirmationSheet::cancel()
{
    // Cancel only closes the sheet. The store and model are left as they were.
    dismiss();
}

} // namespace typlark::app
