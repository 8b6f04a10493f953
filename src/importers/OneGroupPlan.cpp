// SPDX-License-Identifier: GPL-3.0-or-later
#include "OneGroupPlan.h"

namespace typlark::importers::oneGroup {

core::Snippet snippet(std::string abbreviation, std::string content, std::string label, core::Date now)
{
    core::Snippet s;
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
    p.groups.push_back(group(std::move(groupName), std::move(snippets), core::currentDate()));
    p.keepsTriggersLiterally = true;
    return p;
}

} // namespace typlark::importers::oneGroup
