// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "app/editor/sheets/PacksState.h"
#include "app/windows/SheetDialog.h"
#include "core/Signal.h"

class QScrollArea;
class QVBoxLayout;

namespace typlark::ui {
class TokenLabel;
}

namespace typlark::app {

// The built-in packs: one card each with Add or Remove, and for an
// installed pack a copy into one of the user's own groups. Every action is
// in the library at once; "Done" (Return) closes.
class PacksSheet : public SheetDialog {
    Q_OBJECT
public:
    static constexpr int width = 560;

    PacksSheet(SheetServices services, std::function<void()> dismiss, QWidget* editorWindow);

    PacksState& state() { return m_state; }
    int scrollHeight() const;
    // The pack whose removal waits for a second click (it holds snippets
    // the pack does not ship).
    const std::optional<std::string>& confirming() const { return m_confirming; }
    // The sentence of the last copy that could not be made.
    QString message() const;

    // The card actions, as their buttons run them.
    void add(const std::string& packID);
    void remove(const std::string& packID);
    void copy(const std::string& packID);

    // Builds the cards again from the library (queued after each change).
    void refresh();

private:
    QWidget* card(const PackCard& card);

    SheetServices m_services;
    PacksState m_state;
    QScrollArea* m_scroll;
    QWidget* m_cards;
    QVBoxLayout* m_cardsLayout;
    ui::TokenLabel* m_message;
    std::optional<std::string> m_confirming;
    bool m_refreshQueued = false;
    core::Subscription m_storeSubscription;
};

} // namespace typlark::app
