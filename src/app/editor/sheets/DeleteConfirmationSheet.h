// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/editor/sheets/SheetServices.h"
#include "app/windows/SheetDialog.h"
#include "core/Signal.h"

class QLabel;

namespace typlark::ui {
class Button;
class TokenLabel;
} // namespace typlark::ui

namespace typlark::app {

// Asks before a deletion, names what goes and promises Ctrl+Z; "Delete"
// (Return) hands the deletion to the editor model after the sheet is gone,
// "Cancel" (Escape) changes nothing.
class DeleteConfirmationSheet : public SheetDialog {
    Q_OBJECT
public:
    static constexpr int width = 440;

    DeleteConfirmationSheet(SheetServices services, Deletion deletion, std::function<void()> dismiss,
                            QWidget* editorWindow);

    QString question() const;
    QString hint() const;
    void confirm();
    void cancel();

private:
    void refresh();

    SheetServices m_services;
    Deletion m_deletion;
    ui::TokenLabel* m_question;
    ui::TokenLabel* m_hint;
    core::Subscription m_storeSubscription;
};

} // namespace typlark::app
