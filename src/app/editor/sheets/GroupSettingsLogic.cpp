// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SnippetStore.h"

#include "app/editor/sheets/GroupSettingsLogic.h"

#include <algorithm>

#include "core/TriggerResolver.h"

namespace typlark::app {

const std::array<KeyToggle, 4>& groupKeyToggles()
{
    // Built once on first call. The sheet's key boxes use these indices, so the order here is also
    // the order of the boxes.
    static const std::array<KeyToggle, 4> toggles{{
        {"Tab", &core::Terminators::tab},
        {"Space", &core::Terminators::space},
        {"Return", &core::Terminators::newline},
        {"Punctuation", &core::Terminators::punctuation},
    }};
    return toggles;
}

GroupSettingsBinding::GroupSettingsBinding(SheetServices services, core::Uuid groupID)
    : m_services(services)
    , m_groupID(groupID)
{
}

bool GroupSettingsBinding::exists() const
{
    return m_services.store.group(m_groupID).has_value();
}

core::SnippetGroup GroupSettingsBinding::read() const
{
    // The stored group is moved out of the lookup's copy.
    if (auto group = m_services.store.group(m_groupID)) {
        return std::move(*group);
    }
    core::SnippetGroup defaults;
    defaults.id = core::Uuid::random();
    defaults.name.clear();
    defaults.createdAt = m_services.clock.now();
    defaults.modifiedAt = defaults.createdAt;
    return defaults;
}

const core::Settings& GroupSettingsBinding::settings() const
{
    return m_services.store.settings();
}

void GroupSettingsBinding::write(const std::function<void(core::SnippetGroup&)>& change)
{
    // Looks the group up again on every write, so a change made elsewhere since the sheet last
    // drew is kept, not overwritten by an older copy.
    auto group = m_services.store.group(m_groupID);
    if (!group) {
        return;
    }
    change(*group);
    m_services.store.update(std::move(*group));
    // Rebuilt after every single write, so expansion follows each setting at once.
    m_services.expansion.rebuildMatcher();
}

void GroupSettingsBinding::setName(std::string name)
{
    // Captures by reference; this is fine because `write` runs the change before returning.
    write([&](core::SnippetGroup& group) { group.name = std::move(name); });
}

void GroupSettingsBinding::setPrefixMode(core::PrefixMode mode)
{
    write([&](core::SnippetGroup& group) { group.prefixMode = mode; });
}

void GroupSettingsBinding::setPrefix(std::string prefix)
{
    write([&](core::SnippetGroup& group) { group.prefix = std::move(prefix); });
}

void GroupSettingsBinding::setTiming(core::ExpansionTiming timing)
{
    write([&](core::SnippetGroup& group) { group.timing = timing; });
}

void GroupSettingsBinding::setCaseMode(core::CaseMode mode)
{
    write([&](core::SnippetGroup& group) { group.caseMode = mode; });
}

void GroupSettingsBinding::setPlainTextOnly(bool on)
{
    write([&](core::SnippetGroup& group) { group.plainTextOnly = on; });
}

void GroupSettingsBinding::setUsesLibraryKeys(bool library)
{
    // Read before the write, so the group gets the library's keys as they are now, custom
    // characters included.
    const core::Terminators keys = settings().terminators;
    write([&](core::SnippetGroup& group) {
        if (library) {
            group.terminators.reset();
        } else {
            group.terminators = keys;
        }
    });
}

void GroupSettingsBinding::setOwnKey(const core::Terminators& drawn, bool core::Terminators::*flag, bool on)
{
    // Starts from the keys the sheet drew and changes one flag through the member pointer, so the
    // other flags stay as shown.
    core::Terminators keys = drawn;
    keys.*flag = on;
    write([&](core::SnippetGroup& group) { group.terminators = keys; });
}

void GroupSettingsBinding::addExcluded(const std::string& appID)
{
    write([&](core::SnippetGroup& group) {
        // Keeps the list free of duplicates.
        if (std::find(group.excludedApps.begin(), group.excludedApps.end(), appID) == group.excludedApps.end()) {
            group.excludedApps.push_back(appID);
        }
    });
}

void GroupSettingsBinding::removeExcluded(const std::string& appID)
{
    write([&](core::SnippetGroup& group) { std::erase(group.excludedApps, appID); });
}

std::string prefixDetail(const core::SnippetGroup& group, const core::Settings& settings)
{
    std::string sample = "sig";
    // The first snippet with a non-empty abbreviation supplies the example.
    for (const auto& snippet : group.snippets) {
        if (!snippet.abbreviation.empty()) {
            sample = snippet.abbreviation;
            break;
        }
    }
    std::string prefix;
    switch (group.prefixMode) {
    // Global mode resolves the prefix through `TriggerResolver`; none leaves it empty, giving
    // "Type sig to fire it.".
    case core::PrefixMode::global:
        prefix = core::TriggerResolver(settings).globalPrefix;
        break;
    case core::PrefixMode::none:
        break;
    case core::PrefixMode::custom:
        prefix = group.prefix;
        break;
    }
    return "Type " + prefix + sample + " to fire it.";
}

std::string richTextDetail(const core::SnippetGroup& group)
{
    // Counts snippets that have rich text, whatever the group's plain-text switch says.
    const auto formatted = std::count_if(group.snippets.begin(), group.snippets.end(),
                                         [](const core::Snippet& snippet) { return snippet.richText().has_value(); });
    if (formatted == 0) {
        return "No snippet here carries formatting.";
    }
    return counted(formatted, "snippet") + (formatted == 1 ? " here carries formatting." : " here carry formatting.");
}

std::string globalPrefixTitle(const core::Settings& settings)
{
    // An empty global prefix is named, not shown as "Global ()".
    return settings.globalPrefix.empty() ? std::string("Global (none set)") : "Global (" + settings.globalPrefix + ")";
}

std::string libraryKeysTitle(const core::Settings& settings)
{
    return "Settings: " + settings.terminators.word();
}

std::string libraryKeysDetail(const core::Settings& settings)
{
    return "[Settings](typlark://settings/expansion) says " + settings.terminators.keysMarkup()
        + ". This group can answer to something else.";
}

} // namespace typlark::app
