// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SnippetStore.h"

#include "app/editor/sheets/ConflictSheetTexts.h"

#include <algorithm>

#include "core/TriggerResolver.h"

namespace typlark::app {

std::string conflictTitle(const matcher::ConflictCluster& cluster, const core::SnippetStore& store)
{
    // Turns a snippet and the group holding it into the trigger text shown, under the store's
    // settings.
    const core::TriggerResolver resolver(store.settings());
    std::string trigger = "?";
    // The first member that the store still holds and that has a group supplies the trigger. The
    // other members are not looked at. If no member qualifies, the title starts with "?".
    for (const auto& id : cluster.members) {
        const auto snippet = store.snippet(id);
        const auto group = store.groupContaining(id);
        if (snippet && group) {
            trigger = resolver.trigger(*snippet, *group);
            break;
        }
    }
    // Only sameTrigger gets "is used more than once". Every other kind reads as a short trigger
    // firing before longer ones.
    return trigger
        + (cluster.kind == matcher::ConflictCluster::Kind::sameTrigger
               ? " is used more than once"
               : " expands before anything longer can be typed");
}

std::string conflictExplanation(const matcher::ConflictCluster& cluster, const core::SnippetStore& store)
{
    // A same-trigger cluster gets fixed text that names no member.
    if (cluster.kind == matcher::ConflictCluster::Kind::sameTrigger) {
        return "Typlark expands whichever of these it reaches first, so the rest never fire. Keep one and the "
               "others get a number added to their abbreviation.";
    }
    std::string name = "the short one";
    // The culprit's label is used only when the cluster names a culprit and the store still holds
    // it. Otherwise the text says "the short one".
    if (cluster.culprit) {
        if (const auto culprit = store.snippet(*cluster.culprit)) {
            name = culprit->displayLabel();
        }
    }
    return name
        + " fires the moment it is typed, so you can never finish typing the longer abbreviations below it. "
          "Making it wait for an expansion key frees them.";
}

std::string conflictSummary(std::size_t clusters, std::size_t snippetsInConflict)
{
    // With one or more clusters, e.g. 1 and 3, the text reads "1 conflict across 3 snippets. Until
    // each is settled, some of these never fire."
    if (clusters == 0) {
        return "Every abbreviation in your library is reachable.";
    }
    return std::to_string(clusters) + (clusters == 1 ? " conflict" : " conflicts") + " across "
        + std::to_string(snippetsInConflict) + " snippets. Until each is settled, some of these never fire.";
}

std::vector<ConflictMemberRow> conflictMemberRows(const matcher::ConflictCluster& cluster,
                                                  const core::SnippetStore& store)
{
    // Copies each member's snippet together with its optional group, so the rows below are built
    // without asking the store again.
    struct Member {
        core::Snippet snippet;
        std::optional<core::SnippetGroup> group;
    };
    std::vector<Member> members;
    // Members the store no longer holds are dropped, so there can be fewer rows than cluster
    // members.
    for (const auto& id : cluster.members) {
        if (auto snippet = store.snippet(id)) {
            members.push_back({std::move(*snippet), store.groupContaining(id)});
        }
    }
    // A member counts as read-only (a pack's) only when a group holds it and that group is
    // read-only. A snippet with no group never blocks anything.
    const auto readOnly = [](const Member& member) { return member.group && member.group->readOnly; };

    std::vector<ConflictMemberRow> rows;
    for (const auto& member : members) {
        ConflictMemberRow row;
        row.id = member.snippet.id;
        row.label = member.snippet.displayLabel();
        row.groupName = member.group ? member.group->name : std::string();
        const std::string preview = member.snippet.preview();
        row.preview = preview.empty() ? std::string("No content") : preview;
        // In a same-trigger cluster, whether this row can be kept depends only on the other
        // members. A pack member can still be kept when no other member is in a pack.
        if (cluster.kind == matcher::ConflictCluster::Kind::sameTrigger) {
            // Keeping this one renames every other member: not possible
            // while one of them belongs to a pack.
            const bool otherInPack = std::any_of(members.begin(), members.end(), [&](const Member& other) {
                return other.snippet.id != member.snippet.id && readOnly(other);
            });
            if (otherInPack) {
                row.control = MemberControl::keepDisabled;
                row.tooltip = "A pack's snippets keep their abbreviations. Keep the pack's one, or copy the pack "
                              "into a group of your own.";
            } else {
                row.control = MemberControl::keepThisOne;
                // The count comes from the cluster's full member list. With 3 members the tooltip
                // reads "The other 2 get a number added to their abbreviation".
                row.tooltip = "The other " + std::to_string(cluster.members.size() - 1)
                    + " get a number added to their abbreviation";
            }
        } else if (cluster.culprit && *cluster.culprit == member.snippet.id) {
            if (readOnly(member)) {
                row.control = MemberControl::inPack;
            } else {
                row.control = MemberControl::makeItWait;
                row.tooltip = "Expands at an expansion key instead of the instant it is typed";
            }
        } else {
            // Every other member of a shadowing cluster is shown as blocked, with no tooltip.
            row.control = MemberControl::blocked;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace typlark::app
