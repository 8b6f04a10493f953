// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QString>

#include <optional>

#include "app/common/SettingsSection.h"
#include "app/settings/SettingsServices.h"

#include <QMessageBox>

namespace typlark::ui {
class DeckNumberField;
class TokenLabel;
} // namespace typlark::ui

namespace typlark::app {

class SavedToast;

// The expansion log's card: how many days it keeps, opening it, showing
// the file, and clearing it after a confirmation.
class ExpansionLogSection : public SettingsSection {
public:
    static constexpr int longestKeep = 3650;

    ExpansionLogSection(SettingsServices& services, SavedToast& toast, QWidget* parent = nullptr);

    void refresh();
    // "Clear the Log…": asks first. The answer goes to answerClear().
    void requestClear();
    void answerClear(bool clear);
    QMessageBox* confirmation() const { return m_confirm; }
    const std::optional<QString>& note() const { return m_noteText; }
    ui::DeckNumberField* keepField() const { return m_keep; }

private:
    SettingsServices& m_services;
    SavedToast& m_toast;
    ui::DeckNumberField* m_keep = nullptr;
    ui::TokenLabel* m_note = nullptr;
    std::optional<QString> m_noteText;
    QPointer<QMessageBox> m_confirm;
};

} // namespace typlark::app
