// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImportApplier.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/Unicode.h"

namespace typlark::importers {

namespace {

void appendTag(core::Snippet& snippet, std::string_view tag)
{
    if (std::find(snippet.tags().begin(), snippet.tags().end(), tag) == snippet.tags().end()) {
        snippet.rare().tags.emplace_back(tag);
    }
}

// What the library held before the import, looked up by abbreviation so a
// large plan meets a large library in linear time.
class Existing {
public:
    explicit Existing(const core::SnippetStore& store)
    {
        for (const auto& group : store.groups()) {
            m_ids.insert(group.id);
            for (const auto& snippet : group.snippets) {
                m_ids.insert(snippet.id);
                m_contents[core::unicode::lowercased(snippet.abbreviation)].insert(snippet.content);
            }
        }
    }

    // Null when no library snippet has the abbreviation.
    const std::unordered_set<std::string>* contents(const std::string& abbreviation) const
    {
        const auto found = m_contents.find(core::unicode::lowercased(abbreviation));
        return found == m_contents.end() ? nullptr : &found->second;
    }

    // The id, or a fresh one when the library (or this import) holds it.
    core::Uuid claim(const core::Uuid& id)
    {
        core::Uuid chosen = id;
        while (!m_ids.insert(chosen).second) {
            chosen = core::Uuid::random();
        }
        return chosen;
    }

private:
    std::unordered_map<std::string, std::unordered_set<std::string>> m_contents;
    std::unordered_set<core::Uuid> m_ids;
};

// Groups a plan group may merge into, by case-folded name, first in storage
// order. Read-only groups are never merge targets: what went into one could
// not be edited and would leave with its pack.
class GroupsByName {
public:
    explicit GroupsByName(const core::SnippetStore& store)
    {
        for (const auto& group : store.groups()) {
            note(group);
        }
    }

    void note(const core::SnippetGroup& group)
    {
        if (!group.readOnly) {
            m_ids.try_emplace(core::unicode::caseFolded(group.name), group.id);
        }
    }

    const core::Uuid* find(const std::string& name) const
    {
        const auto found = m_ids.find(core::unicode::caseFolded(name));
        return found == m_ids.end() ? nullptr : &found->second;
    }

private:
    std::unordered_map<std::string, core::Uuid> m_ids;
};

// Puts the library back as it was before the groups were added and merged.
void undo(core::SnippetStore& store, const std::vector<core::Uuid>& created,
          const std::vector<core::SnippetGroup>& mergedOriginals)
{
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
        if (!store.discardUnsaved(*it)) {
            // The failed flush did write this one: it goes to the trash.
            store.removeGroup(*it);
        }
    }
    for (const auto& original : mergedOriginals) {
        const auto& groups = store.groups();
        for (std::size_t i = 0; i < groups.size(); ++i) {
            if (groups[i].id == original.id) {
                store.setGroup(original, i);
                break;
            }
        }
    }
}

} // namespace

std::string ApplyError::message() const
{
    if (const auto* error = storeError()) {
        return error->message();
    }
    return backupError()->message();
}

core::Result<ImportOutcome, ApplyError> ImportApplier::apply(ImportPlan plan, core::SnippetStore& store,
                                                             const core::BackupManager* backups,
                                                             const std::string& appVersion)
{
    ImportOutcome outcome;
    if (backups) {
        if (auto flushed = store.flush(); !flushed) {
            return ApplyError(flushed.error());
        }
        auto backup = backups->snapshot("before importing " + plan.format, appVersion);
        if (!backup) {
            return ApplyError(backup.error());
        }
        outcome.backupName = backup->name();
    }

    Existing existing(store);
    GroupsByName groupsByName(store);
    const std::string globalPrefix = store.settings().globalPrefix;
    const core::ExpansionTiming defaultTiming = store.settings().defaultTiming;
    const bool literal = plan.keepsTriggersLiterally;

    std::vector<core::Uuid> created;
    std::vector<core::SnippetGroup> mergedOriginals;
    std::unordered_set<core::Uuid> mergedIds;

    std::unordered_set<std::string> installedPacks;
    for (const auto& group : store.groups()) {
        if (group.packID) {
            installedPacks.insert(*group.packID);
        }
    }

    for (auto& group : plan.groups) {
        if (group.packID && installedPacks.contains(*group.packID)) {
            // The pack is here already: a second copy would only shadow it.
            outcome.skippedIdentical += static_cast<int>(group.snippets.size());
            continue;
        }
        // Typlark's own export keeps its prefixes, keys and timing as written.
        const bool fitRules = !plan.keepsOwnRules;
        if (fitRules && literal) {
            group.prefixMode = core::PrefixMode::none;
            group.terminators = core::Terminators::anyDelimiter();
        } else if (fitRules) {
            group.prefixMode = core::PrefixMode::global;
            group.terminators.reset();
            group.timing = defaultTiming;
        }

        // What is added is gathered at the front of the group's own list, so
        // a large plan is never held twice.
        std::size_t adding = 0;
        for (std::size_t at = 0; at < group.snippets.size(); ++at) {
            core::Snippet& snippet = group.snippets[at];
            if (fitRules && literal) {
                snippet.prefixMode = core::PrefixMode::none;
            } else if (fitRules) {
                snippet.timing.reset();
                if (!globalPrefix.empty() && snippet.abbreviation.starts_with(globalPrefix)) {
                    snippet.abbreviation.erase(0, globalPrefix.size());
                    snippet.prefixMode = core::PrefixMode::global;
                } else {
                    snippet.prefixMode = core::PrefixMode::none;
                }
            }

            if (const auto* contents = existing.contents(snippet.abbreviation)) {
                if (contents->contains(snippet.content)) {
                    ++outcome.skippedIdentical;
                    continue;
                }
                ++outcome.duplicateAbbreviations;
                appendTag(snippet, duplicateTag);
            }
            if (const auto reasons = plan.flagged.find(snippet.id);
                reasons != plan.flagged.end() && !reasons->second.empty()) {
                ++outcome.flagged;
                appendTag(snippet, reviewTag);
                std::string joined;
                for (const auto& reason : reasons->second) {
                    if (!joined.empty()) {
                        joined += "\n";
                    }
                    joined += reason;
                }
                snippet.rare().notes = snippet.notes().empty() ? joined : snippet.notes().get() + "\n" + joined;
            }
            snippet.id = existing.claim(snippet.id);
            if (adding != at) {
                group.snippets[adding] = std::move(snippet);
            }
            ++adding;
            ++outcome.added;
        }
        group.snippets.erase(group.snippets.begin() + static_cast<std::ptrdiff_t>(adding), group.snippets.end());
        if (group.snippets.empty()) {
            continue;
        }

        if (const core::Uuid* target = groupsByName.find(group.name)) {
            if (mergedIds.insert(*target).second) {
                if (auto original = store.group(*target)) {
                    mergedOriginals.push_back(std::move(*original));
                }
            }
            for (auto& snippet : group.snippets) {
                store.add(std::move(snippet), *target);
            }
            // The moved-from records would stay until the flush is done.
            std::vector<core::Snippet>().swap(group.snippets);
            ++outcome.groupsMerged;
        } else {
            group.id = existing.claim(group.id);
            groupsByName.note(group);
            created.push_back(group.id);
            if (plan.keepsOwnRules && group.order == 0 && !store.groups().empty()) {
                // Adding gives an order of 0 the next free number; an export
                // comes back with the order it had.
                const core::SnippetGroup exact = group;
                store.add(std::move(group));
                store.setGroup(exact, store.groups().size() - 1);
            } else {
                store.add(std::move(group));
            }
            ++outcome.groupsCreated;
        }
    }

    if (auto flushed = store.flush(); !flushed) {
        // Half an import on disk and all of it in memory would be written
        // out later by any save: take it back out, so the library is what it
        // was and the backup taken first still matches it.
        undo(store, created, mergedOriginals);
        (void)store.flush();
        return ApplyError(flushed.error());
    }
    return outcome;
}

} // namespace typlark::importers
