// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "CaseMode.h"
#include "ExpansionTiming.h"
#include "Terminators.h"

namespace typlark::core {

struct Settings;
struct Snippet;
struct SnippetGroup;

// What the user types to fire a snippet: its prefix, trigger, timing, case
// mode and expansion keys, settled from the snippet, its group and the
// library settings. Built once per rebuild of the matcher's rules.
struct TriggerResolver {
    std::string globalPrefix;
    CharacterSet terminators; // the library's keys without globalPrefix's characters
    ExpansionTiming defaultTiming = ExpansionTiming::delimiter; // not used to resolve a snippet

    TriggerResolver() = default;
    explicit TriggerResolver(const Settings& settings);

    std::string prefix(const Snippet& snippet, const SnippetGroup& group) const;
    // A regular-expression snippet's abbreviation stands as written.
    std::string trigger(const Snippet& snippet, const SnippetGroup& group) const;
    ExpansionTiming timing(const Snippet& snippet, const SnippetGroup& group) const;
    CaseMode caseMode(const Snippet& snippet, const SnippetGroup& group) const;
    // The snippet's, else the group's, else the library's keys, less every
    // character of the snippet's effective prefix.
    CharacterSet terminatorsFor(const Snippet& snippet, const SnippetGroup& group) const;
};

} // namespace typlark::core
