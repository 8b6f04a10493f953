// SPDX-License-Identifier: GPL-3.0-or-later
#include "OneGroupPlan.h"

#include <algorithm>

namespace typlark::importers::oneGroup {

core::Snippet snippet(std::string abbreviation, std::string content, std::string label, core::Date now)
{
    core::Snippet s;
    // Each snippet gets a fresh random id, and its created and modified dates are both the `now`
    // the reader passes in.
    s.id = core::Uuid::random();
    s.abbreviation = std::move(abbreviation);
    s.content = std::move(content);
    s.label = std::move(label);
    s.createdAt = now;
    s.modifiedAt = now;
    return s;
}

core::SnippetGroup group(std::string name, std::vector<core::Snippet> snippets, core::Date now)
{
    core::SnippetGroup g;
    g.id = core::Uuid::random();
    g.name = std::move(name);
    // Readers using this get the same fixed group settings whatever their source; only the name
    // and the snippets vary between them.
    g.prefixMode = core::PrefixMode::global;
    g.order = 0;
    g.timing = core::ExpansionTiming::delimiter;
    g.caseMode = core::CaseMode::ignore;
    g.plainTextOnly = true;
    g.createdAt = now;
    g.modifiedAt = now;
    g.snippets = std::move(snippets);
    return g;
}

ImportPlan plan(std::string_view format, std::string source, std::string groupName, std::vector<core::Snippet> snippets)
{
    ImportPlan p;
    p.format = std::string(format);
    p.source = std::move(source);
    // The group's dates come from one current-date call made here; the snippets keep whatever
    // `now` their reader gave snippet().
    p.groups.push_back(group(std::move(groupName), std::move(snippets), core::currentDate()));
    p.keepsTriggersLiterally = true;
    return p;
}

std::size_t withoutAbbreviation(const ImportPlan& plan)
{
    std::size_t without = 0;
    // Counts over every group in the plan, although plans made by plan() hold exactly one.
    for (const auto& group : plan.groups) {
        without += static_cast<std::size_t>(
            std::count_if(group.snippets.begin(), group.snippets.end(),
                          [](const core::Snippet& s) { return s.abbreviation.empty(); }));
    }
    return without;
}

void noteMissingAbbreviations(ImportPlan& plan)
{
    const auto without = withoutAbbreviation(plan);
    // Example: 1 gives the singular notice, 3 gives "3 snippets have no abbreviation: …", and 0
    // adds no notice at all.
    if (without == 1) {
        plan.notices.push_back("1 snippet has no abbreviation: it comes in without one, to insert from the search "
                               "palette.");
    } else if (without > 1) {
        plan.notices.push_back(std::to_string(without)
                               + " snippets have no abbreviation: they come in without one, to insert from the "
                                 "search palette.");
    }
}

} // namespace typlark::importers::oneGroup
