// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SnippetStore.h"

#include "app/editor/sheets/PacksState.h"

#include <algorithm>
#include <unordered_set>

#include "core/TriggerResolver.h"

namespace typlark::app {

// Keeps the services struct, whose members are references to the editor's shared objects.
PacksState::PacksState(SheetServices services)
    : m_services(services)
{
}

// Leaves an existing choice alone. Otherwise it picks the first group in orderedGroups() that is
// not read-only, and leaves the target empty when every group is read-only.
void PacksState::open()
{
    if (m_copyTarget) {
        return;
    }
    for (const auto& group : m_services.store.orderedGroups()) {
        if (!group.readOnly) {
            m_copyTarget = group.id;
            return;
        }
    }
}

std::vector<PackCard> PacksState::cards() const
{
    // Each chip shows a trigger as it would be typed: with a global prefix of ";", the
    // abbreviation "sig" appears as ";sig".
    const std::string prefix = core::TriggerResolver(m_services.store.settings()).globalPrefix;
    std::vector<PackCard> cards;
    for (const auto& pack : core::BuiltInPacks::all()) {
        PackCard card;
        card.pack = &pack;
        // A card counts as installed only when the store reports a group for the pack's id.
        if (const auto group = m_services.store.installedPack(pack.id)) {
            card.installedGroup = group->id;
        }
        // Uses pack.count() and always the plural noun, e.g. "12 snippets"; the Copy button title
        // shows the same number.
        card.countText = std::to_string(pack.count()) + " snippets";
        // At most six chips. A pack of 8 snippets gets 6 chips and more set to true; a pack of
        // exactly 6 gets no ellipsis.
        for (std::size_t i = 0; i < pack.snippets.size() && i < 6; ++i) {
            card.chips.push_back(prefix + pack.snippets[i].abbreviation);
        }
        card.more = pack.snippets.size() > 6;
        card.copyTitle = "Copy " + std::to_string(pack.count());
        cards.push_back(std::move(card));
    }
    return cards;
}

// Lists the model's moveTargets() as (id, name) pairs, in the order the model gives.
std::vector<std::pair<core::Uuid, std::string>> PacksState::copyTargets() const
{
    std::vector<std::pair<core::Uuid, std::string>> targets;
    for (const auto& group : m_services.model.moveTargets()) {
        targets.emplace_back(group.id, group.name);
    }
    return targets;
}

void PacksState::add(const core::BuiltInPacks::Pack& pack)
{
    m_services.store.install(pack);
    m_services.expansion.rebuildMatcher();
}

// Collects the ids the pack ships, then counts the group's snippets whose id is not among them. A
// group of 14 snippets with 12 shipped ids gives 2. A pack with no installed group gives 0.
std::size_t PacksState::foreignSnippets(const core::BuiltInPacks::Pack& pack) const
{
    const auto group = m_services.store.installedPack(pack.id);
    if (!group) {
        return 0;
    }
    std::unordered_set<core::Uuid> shipped;
    for (const auto& snippet : pack.snippets) {
        shipped.insert(snippet.id);
    }
    return static_cast<std::size_t>(std::count_if(group->snippets.begin(), group->snippets.end(),
                                                  [&](const core::Snippet& s) { return shipped.count(s.id) == 0; }));
}

void PacksState::remove(const core::BuiltInPacks::Pack& pack)
{
    // Without an installed group there is nothing to delete, and only the matcher is rebuilt.
    if (const auto group = m_services.store.installedPack(pack.id)) {
        // A group deletion: it rebuilds the matcher and can be undone.
        m_services.model.confirm(GroupDeletion{group->id});
    } else {
        m_services.expansion.rebuildMatcher();
    }
}

// With no target, returns no sentence and copies nothing. A target that is gone or read-only is
// dropped, open() picks a new default, and a sentence is returned. copyOut returns how many
// snippets were copied; 0 produces the hint to add the pack first. After a successful copy, the
// matcher is rebuilt and the copy is written to the flight recorder.
std::optional<std::string> PacksState::copy(const core::BuiltInPacks::Pack& pack)
{
    if (!m_copyTarget) {
        return std::nullopt;
    }
    const auto target = m_services.store.group(*m_copyTarget);
    if (!target || target->readOnly) {
        m_copyTarget.reset();
        open();
        return std::string("That group is no longer in the library, so nothing was copied.");
    }
    m_services.model.commit();
    const int copied = m_services.store.copyOut(pack.id, target->id);
    if (copied == 0) {
        return std::string("Add the pack first, then copy it.");
    }
    m_services.expansion.rebuildMatcher();
    m_services.recorder.record(core::FlightKind::store,
                               "copied " + std::to_string(copied) + " snippets out of the " + pack.name + " pack");
    return std::nullopt;
}

// Reserves 218 pixels of the editor height for the rest of the sheet and caps the list at 380. An
// editor of 600 gives 380, an editor of 500 gives 282, and no editor gives 380.
int PacksState::scrollHeight(std::optional<int> editorHeight)
{
    return editorHeight ? std::min(380, *editorHeight - 218) : 380;
}

} // namespace typlark::app
