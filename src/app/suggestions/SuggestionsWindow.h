// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

#include "app/windows/EscapableWindow.h"
#include "app/windows/LinkedText.h"
#include "core/Uuid.h"

class QScrollArea;
class QVBoxLayout;

namespace typlark::core {
class SnippetStore;
} // namespace typlark::core

namespace typlark::ui {
class DeckSwitch;
} // namespace typlark::ui

namespace typlark::app {

class SuggestionEngine;

// What the suggestion engine counted this session, with a card per phrase
// worth an abbreviation ("Make a Snippet", "No Thanks"), the capture switch,
// what is never watched, and "Forget Everything Captured". Created on first
// use and kept; closing only hides it.
class SuggestionsWindow : public EscapableWindow {
public:
    struct Hooks {
        // Opens the editor on a new snippet.
        std::function<void(const core::Uuid& id)> showEditor;
        // typlark: links (the settings page).
        InAppLinkHandler openLink;
        // An application's name by its id; none shows the id.
        std::function<std::optional<std::string>(const std::string& id)> appName;
    };

    SuggestionsWindow(SuggestionEngine& engine, core::SnippetStore& store, Hooks hooks, QWidget* parent = nullptr);
    ~SuggestionsWindow() override;

    // Rebuilds from the engine and the settings.
    void refresh();

    // For tests: the abbreviation typed on a card, the chosen group.
    void setAbbreviation(const QString& phrase, const QString& abbreviation);
    void setGroup(const std::optional<core::Uuid>& group) { m_groupID = group; }
    const std::optional<core::Uuid>& group() const { return m_groupID; }
    // Makes the snippet of a card; false when nothing was made.
    bool accept(const QString& phraseKey);

private:
    QWidget* privacyBlock(QWidget* parent);
    QWidget* card(const struct CardData& data, QWidget* parent);
    QString prefix() const;
    std::vector<std::pair<core::Uuid, QString>> writableGroups() const;

    SuggestionEngine& m_engine;
    core::SnippetStore& m_store;
    Hooks m_hooks;
    ui::DeckSwitch* m_switch;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_layout;
    QHash<QString, QString> m_abbreviations; // by the phrase lower-cased
    std::optional<core::Uuid> m_groupID;
    int m_engineObserver = 0;
    int m_storeObserver = 0;
    bool m_refreshQueued = false;
};

} // namespace typlark::app
