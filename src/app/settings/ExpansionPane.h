// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>
#include <string>

#include "app/settings/SettingsPage.h"
#include "core/Date.h"
#include "core/Settings.h"

class QCheckBox;
class QLineEdit;

namespace typlark::ui {
class Button;
class DeckNumberField;
class DeckSelect;
class DeckSwitch;
class Panel;
class TokenLabel;
} // namespace typlark::ui

namespace typlark::core {
class SnippetStore;
}

namespace typlark::app {

class ExpansionLogSection;
class LinkedText;
class SettingsSection;

// The library-wide rules of expansion: the switch, the prefix with its
// example, the expansion keys, inline search, defaults for new groups, the
// paste threshold and the undo window, then the log's card. Every change is
// stored, confirmed and then built into the matcher, so the next keystroke
// follows it.
class ExpansionPane : public SettingsPage {
public:
    ExpansionPane(SettingsServices& services, SavedToast& toast, QWidget* parent = nullptr);
    ~ExpansionPane() override;

    void refresh() override;

    // The example snippet: the first with an abbreviation, not opted out of
    // prefixes, in a group on the library's prefix; else "<prefix>sig".
    struct Example {
        std::string trigger;
        std::string stored;
        std::string label;
        bool operator==(const Example&) const = default;
    };
    static Example example(const core::SnippetStore& store);
    // "Tab", "Space", "Return", the first other character, "a punctuation
    // mark", or "an expansion key".
    static QString firstKeyName(const core::Terminators& keys);
    // "a moment ago", "<n> min ago", or "at <time>".
    static QString relative(core::Date at, core::Date now);
    // The undo window as the stepper shows it: whole seconds between 1 and
    // 15; a value a hand-edited file made unusable shows as the default.
    static int undoShown(double seconds);

    // The text fields' saves: each stores only a changed, cleaned value.
    void savePrefix(const QString& text);
    void saveCustomKeys(const QString& text);
    void saveInlineTrigger(const QString& text);
    void stepUndo(int by);

private:
    // Store, confirm, rebuild the matcher: in that order.
    void write(const std::function<void(core::Settings&)>& change);
    void buildSwitch();
    void buildPrefix();
    void buildKeys();
    void buildInlineSearch();
    void buildDefaults();
    void buildLongSnippets();
    void buildUndo();
    void showExample();
    void showNearMiss();

    ui::DeckSwitch* m_enabled = nullptr;
    QLineEdit* m_prefix = nullptr;
    SettingsSection* m_prefixSection = nullptr;
    QWidget* m_exampleLine = nullptr;
    QString m_exampleShown;
    SettingsSection* m_keys = nullptr;
    QCheckBox* m_tab = nullptr;
    QCheckBox* m_space = nullptr;
    QCheckBox* m_return = nullptr;
    QCheckBox* m_punctuation = nullptr;
    QLineEdit* m_custom = nullptr;
    QWidget* m_noKeys = nullptr;
    QWidget* m_nearMiss = nullptr;
    QString m_nearMissShown;
    QLineEdit* m_inline = nullptr;
    ui::DeckSelect* m_timing = nullptr;
    ui::DeckSelect* m_caseMode = nullptr;
    ui::DeckNumberField* m_threshold = nullptr;
    ui::TokenLabel* m_undoValue = nullptr;
    ui::Button* m_undoLess = nullptr;
    ui::Button* m_undoMore = nullptr;
    ExpansionLogSection* m_log = nullptr;
    core::Subscription m_expansionChanged;
};

} // namespace typlark::app
