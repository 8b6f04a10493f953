// SPDX-License-Identifier: GPL-3.0-or-later
#include "TriggerResolver.h"

#include "Settings.h"
#include "SnippetGroup.h"

namespace typlark::core {

// Each field is copied once here, so a resolver built before a settings change keeps the old
// prefix and keys until it is rebuilt.
TriggerResolver::TriggerResolver(const Settings& settings)
    : globalPrefix(settings.globalPrefix)
    , terminators(settings.effectiveTerminators())
    , defaultTiming(settings.defaultTiming)
{
}

std::string TriggerResolver::prefix(const Snippet& snippet, const SnippetGroup& group) const
{
    // A mode set on the snippet overrides the group's, even when the group's differs; an unset one
    // inherits the group's.
    const PrefixMode mode = snippet.prefixMode.value_or(group.prefixMode);
    switch (mode) {
    case PrefixMode::global:
        return globalPrefix;
    case PrefixMode::none:
        return {};
    case PrefixMode::custom:
        // When the snippet set its own mode, the resolved custom mode came from the snippet, so
        // the snippet's custom prefix is used. Otherwise the custom mode came from the group, and
        // the group's prefix is used.
        return snippet.prefixMode ? snippet.customPrefix().get() : group.prefix;
    }
    // Reached only by a mode value outside the three cases; it yields no prefix.
    return {};
}

std::string TriggerResolver::trigger(const Snippet& snippet, const SnippetGroup& group) const
{
    if (snippet.isRegex) {
        return snippet.abbreviation;
    }
    // For example, a global prefix ";" and the abbreviation "sig" give the trigger ";sig".
    return prefix(snippet, group) + snippet.abbreviation;
}

ExpansionTiming TriggerResolver::timing(const Snippet& snippet, const SnippetGroup& group) const
{
    // An unset snippet timing inherits the group's; defaultTiming plays no part.
    return snippet.timing.value_or(group.timing);
}

CaseMode TriggerResolver::caseMode(const Snippet& snippet, const SnippetGroup& group) const
{
    return snippet.caseMode.value_or(group.caseMode);
}

CharacterSet TriggerResolver::terminatorsFor(const Snippet& snippet, const SnippetGroup& group) const
{
    // The common case, once per snippet of the library when the matcher is
    // rebuilt: the library's keys under the global prefix, whose characters
    // are already taken out of them.
    if (!snippet.terminators() && !group.terminators
        && snippet.prefixMode.value_or(group.prefixMode) == PrefixMode::global) {
        return terminators;
    }
    // A snippet's own keys win over its group's, and the group's win over the library's, whether
    // or not the snippet's prefix mode is global.
    CharacterSet chosen;
    if (snippet.terminators()) {
        chosen = snippet.terminators()->characters();
    } else if (group.terminators) {
        chosen = group.terminators->characters();
    } else {
        chosen = terminators;
    }
    // The library's set is filtered again here because a custom prefix can hold characters the
    // global prefix lacks. For example, a custom prefix "::" removes ':' from the keys.
    return withoutCharactersOf(std::move(chosen), prefix(snippet, group));
}

} // namespace typlark::core
