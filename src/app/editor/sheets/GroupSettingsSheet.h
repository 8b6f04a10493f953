// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string>
#include <vector>

#include "app/editor/sheets/GroupSettingsLogic.h"
#include "app/windows/LinkedText.h"
#include "app/windows/SheetDialog.h"
#include "core/Signal.h"

class QCheckBox;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace typlark::ui {
class Button;
class DeckSelect;
class DeckSwitch;
class TokenLabel;
} // namespace typlark::ui

namespace typlark::app {

class AppCatalogue;
class SettingsRow;
class SettingsSection;

// One group's name and expansion rules: prefix, when it fires, case,
// expansion keys, plain text, and the applications where nothing of it
// expands. Every change is written at once (no Cancel); "Done" (Return)
// closes and "Delete Group…" hands over to the delete confirmation. A group
// that leaves the library closes the sheet.
class GroupSettingsSheet : public SheetDialog {
    Q_OBJECT
public:
    static constexpr int width = 600;

    // Without a catalogue, applications show by id with a generic icon and
    // none can be picked.
    GroupSettingsSheet(SheetServices services, core::Uuid groupID, AppCatalogue* apps, InAppLinkHandler links,
                       std::function<void()> dismiss, QWidget* editorWindow);

    // At most the editor window's height less 48; 632 without a window.
    static int maximumHeightFor(std::optional<int> editorHeight);

    GroupSettingsBinding& binding() { return m_binding; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* prefixField() const { return m_prefix; }
    ui::DeckSelect* prefixSelect() const { return m_prefixMode; }
    ui::DeckSelect* timingSelect() const { return m_timing; }
    ui::DeckSelect* caseSelect() const { return m_case; }
    ui::DeckSelect* keysSelect() const { return m_keys; }
    QCheckBox* keyBox(int index) const { return m_keyBoxes[static_cast<std::size_t>(index)]; }
    bool ownKeysShown() const;
    ui::DeckSwitch* plainTextSwitch() const { return m_plainText; }
    QString prefixDetail() const;
    QString richTextDetail() const;
    // The names the excluded rows show, in order; empty with "Every app.".
    QStringList excludedNames() const;
    bool showsEveryApp() const;
    ui::Button* addAppButton() const { return m_addApp; }

    // Re-reads the group (queued after each change of the library).
    void redraw();
    void deleteGroup();
    void pickRunningApp();

private:
    void build();
    void rebuildExcluded(const std::vector<std::string>& ids);

    SheetServices m_services;
    GroupSettingsBinding m_binding;
    AppCatalogue* m_apps;
    InAppLinkHandler m_links;

    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QLineEdit* m_name = nullptr;
    SettingsRow* m_prefixRow = nullptr;
    ui::DeckSelect* m_prefixMode = nullptr;
    QLineEdit* m_prefix = nullptr;
    ui::DeckSelect* m_timing = nullptr;
    ui::DeckSelect* m_case = nullptr;
    SettingsRow* m_keysRow = nullptr;
    ui::DeckSelect* m_keys = nullptr;
    SettingsSection* m_abbreviations = nullptr;
    QWidget* m_ownKeys = nullptr;
    std::array<QCheckBox*, 4> m_keyBoxes{};
    SettingsRow* m_plainTextRow = nullptr;
    ui::DeckSwitch* m_plainText = nullptr;
    SettingsSection* m_where = nullptr;
    QWidget* m_everyApp = nullptr;
    std::vector<QWidget*> m_excludedRows;
    std::vector<std::string> m_shownExcluded;
    QStringList m_excludedNames;
    ui::Button* m_addApp = nullptr;
    bool m_redrawQueued = false;
    core::Subscription m_storeSubscription;
};

} // namespace typlark::app
