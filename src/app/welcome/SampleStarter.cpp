// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/welcome/SampleStarter.h"

#include <array>
#include <map>
#include <string_view>

#include "core/SampleLibrary.h"
#include "core/SnippetStore.h"
#include "core/TriggerResolver.h"

namespace typlark::app {

namespace {

// The order here is the order in which find returns its starters.
constexpr std::array<std::string_view, 3> featured{"sig", "addr", "ph"};

bool isFeatured(const std::string& abbreviation)
{
    for (const auto key : featured) {
        if (abbreviation == key) {
            return true;
        }
    }
    return false;
}

// The sample texts by abbreviation, featured ones or the others.
std::map<std::string, std::string> sampleTexts(const core::SampleLibrary& samples, core::Date now, bool wantFeatured)
{
    std::map<std::string, std::string> texts;
    for (const auto& group : samples.groups(now)) {
        for (const auto& snippet : group.snippets) {
            if (isFeatured(snippet.abbreviation) == wantFeatured) {
                // emplace keeps the first text seen for an abbreviation, so a later group of the
                // library with the same abbreviation cannot replace it.
                texts.emplace(snippet.abbreviation, snippet.content);
            }
        }
    }
    return texts;
}

// A starter begins not deleted and with no removal; its trigger is resolved with the store's
// settings.
SampleStarter starter(const core::Snippet& snippet, const core::SnippetGroup& group,
                      const core::TriggerResolver& resolver)
{
    return SampleStarter{snippet, group.id, group.name, resolver.trigger(snippet, group), false, std::nullopt};
}

} // namespace

std::vector<SampleStarter> SampleStarter::find(const core::SnippetStore& store, const core::SampleLibrary& samples,
                                               core::Date now)
{
    const auto texts = sampleTexts(samples, now, true);
    const core::TriggerResolver resolver(store.settings());
    const auto groups = store.orderedGroups();
    std::vector<SampleStarter> found;
    // A key with no sample text for this date is skipped. The first group that matches ends the
    // search, so each key gives at most one starter.
    for (const auto key : featured) {
        const auto text = texts.find(std::string(key));
        if (text == texts.end()) {
            continue;
        }
        for (const auto& group : groups) {
            // Only a group's first snippet with this abbreviation is compared. If its content
            // differs, the group is passed over even when a later copy in it is untouched.
            const auto first = std::find_if(group.snippets.begin(), group.snippets.end(),
                                            [key](const core::Snippet& s) { return s.abbreviation == key; });
            // Equal content is the test for a snippet still as the library wrote it; an edited
            // copy is left out.
            if (first != group.snippets.end() && first->content == text->second) {
                found.push_back(starter(*first, group, resolver));
                break;
            }
        }
    }
    return found;
}

std::vector<SampleStarter> SampleStarter::findRest(const core::SnippetStore& store, const core::SampleLibrary& samples,
                                                   core::Date now)
{
    const auto texts = sampleTexts(samples, now, false);
    const core::TriggerResolver resolver(store.settings());
    std::vector<SampleStarter> found;
    // Nothing stops the walk at a match, so every untouched copy in every group is listed, in the
    // store's group order.
    for (const auto& group : store.orderedGroups()) {
        for (const auto& snippet : group.snippets) {
            const auto text = texts.find(snippet.abbreviation);
            if (text != texts.end() && snippet.content == text->second) {
                found.push_back(starter(snippet, group, resolver));
            }
        }
    }
    return found;
}

} // namespace typlark::app
