// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <map>
#include <optional>
#include <vector>

#include "app/settings/SettingsPage.h"
#include "core/AIRequest.h"
#include "core/Snippet.h"

namespace typlark::ui {
class Button;
class DeckLineEdit;
class DeckSelect;
class DeckSwitch;
class TokenLabel;
} // namespace typlark::ui

namespace typlark::app {

class SettingsRow;
class SettingsSection;

// The "Scripts & AI" page: the switch that lets script snippets run, the
// default AI provider, and the providers' keys in the desktop's keyring.
// The keyring is asked off the GUI thread (a call may wait on it for long),
// when the page is built and after each Save or Remove Key.
class AdvancedPane : public SettingsPage {
public:
    using Provider = core::AIRequest::Provider;

    AdvancedPane(SettingsServices& services, SavedToast& toast, QWidget* parent = nullptr);

    void refresh() override;

    // "1 snippet in your library is a script: …"; empty without scripts.
    static QString scriptList(const std::vector<core::Snippet>& snippets);
    static QString providerName(Provider provider);
    static QString keyPage(Provider provider);

    // What the page knows of a provider's key: none while the keyring has
    // not answered yet.
    std::optional<bool> hasKey(Provider provider) const;
    std::optional<QString> keyNote(Provider provider) const;
    // Save and Remove Key, as their buttons do them.
    void saveKey(Provider provider, const QString& typed);
    void removeKey(Provider provider);
    ui::DeckLineEdit* keyField(Provider provider) const;

private:
    struct KeyRow {
        SettingsRow* row = nullptr;
        ui::DeckLineEdit* field = nullptr;
        ui::Button* save = nullptr;
        ui::Button* remove = nullptr;
        ui::TokenLabel* note = nullptr;
        ui::Button* link = nullptr;
        std::optional<bool> stored;
        std::optional<QString> noteText;
        bool busy = false;
    };
    KeyRow& buildKeyRow(SettingsSection* section, Provider provider);
    // Runs the keyring work off the GUI thread, then shows its outcome.
    void ask(Provider provider, std::optional<std::string> write);
    void showKeyRow(Provider provider);

    ui::DeckSwitch* m_scripts = nullptr;
    SettingsSection* m_scriptSection = nullptr;
    ui::TokenLabel* m_scriptList = nullptr;
    ui::DeckSelect* m_provider = nullptr;
    std::map<Provider, KeyRow> m_keys;
};

} // namespace typlark::app
