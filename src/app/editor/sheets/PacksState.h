// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/editor/sheets/SheetServices.h"
#include "core/BuiltInPacks.h"
#include "core/Uuid.h"

namespace typlark::app {

// What one pack's card shows.
struct PackCard {
    const core::BuiltInPacks::Pack* pack = nullptr;
    std::optional<core::Uuid> installedGroup;
    std::string countText; // "12 snippets"
    std::vector<std::string> chips; // the first six triggers
    bool more = false; // the pack has more than six snippets
    std::string copyTitle; // "Copy 12"
    bool installed() const { return installedGroup.has_value(); }
};

// The packs sheet without its widgets: the cards, the one copy destination
// shared by every card, and the actions. Removing a pack is a group
// deletion on the editor's undo stack, so Ctrl+Z puts it back as it was.
class PacksState {
public:
    explicit PacksState(SheetServices services);

    // The lowest-ordered group of the user's own, unless one is chosen.
    void open();

    std::vector<PackCard> cards() const;
    // The user's own groups, by order: (id, name).
    std::vector<std::pair<core::Uuid, std::string>> copyTargets() const;
    const std::optional<core::Uuid>& copyTarget() const { return m_copyTarget; }
    void setCopyTarget(std::optional<core::Uuid> target) { m_copyTarget = std::move(target); }

    void add(const core::BuiltInPacks::Pack& pack);
    // The snippets of the installed pack group the pack does not ship (an
    // older version's, or a sync's): removing the pack would take them too.
    std::size_t foreignSnippets(const core::BuiltInPacks::Pack& pack) const;
    void remove(const core::BuiltInPacks::Pack& pack);
    // Copies into the chosen group; the sentence to show when nothing could
    // be copied there.
    std::optional<std::string> copy(const core::BuiltInPacks::Pack& pack);

    // The card list's height under an editor window of that height.
    static int scrollHeight(std::optional<int> editorHeight);

private:
    SheetServices m_services;
    std::optional<core::Uuid> m_copyTarget;
};

} // namespace typlark::app
