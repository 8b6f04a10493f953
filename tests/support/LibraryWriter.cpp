// SPDX-License-Identifier: GPL-3.0-or-later
#include "LibraryWriter.h"

#include <chrono>
#include <utility>

#include "core/ManualScheduler.h"
#include "core/SnippetStore.h"

namespace typlark::testing {

// Builds a store on the library at `root`, loads it, hands it to `fill` and returns whether the
// final flush() reports ok(). Nothing is saved when load() fails, and `fill` never runs then.
bool writeLibrary(const std::string& root, const std::function<void(core::SnippetStore&)>& fill)
{
    // Both the store's clock and its scheduler are ManualClock and ManualScheduler objects that
    // live only for this call.
    core::ManualClock clock;
    core::ManualScheduler scheduler(clock);
    core::SnippetStore store(core::StoreLayout(root), std::chrono::milliseconds(500), scheduler, clock);
    if (!store.load()) {
        return false;
    }
    fill(store);
    return store.flush().ok();
}

bool writeLibrary(const std::string& root, const core::SnippetGroup& group,
                  const std::function<void(core::Settings&)>& configure)
{
    // The group is added before the settings are edited, and both changes are saved together by
    // the one flush() in the other overload.
    return writeLibrary(root, [&](core::SnippetStore& store) {
        store.add(group);
        store.editSettings(configure);
    });
}

core::Snippet namedSnippet(const std::string& abbreviation, const std::string& content)
{
    core::Snippet snippet;
    // Each call draws a fresh random id, so two snippets with the same abbreviation and content
    // remain distinct entries.
    snippet.id = core::Uuid::random();
    snippet.abbreviation = abbreviation;
    snippet.label = abbreviation;
    snippet.content = content;
    return snippet;
}

core::SnippetGroup namedGroup(const std::string& name, std::vector<core::Snippet> snippets)
{
    core::SnippetGroup group;
    group.id = core::Uuid::random();
    group.name = name;
    group.snippets = std::move(snippets);
    return group;
}

void inUse(core::Settings& settings)
{
    settings.hasSeenWelcome = true;
    settings.libraryPrefixMigrated = true;
}

} // namespace typlark::testing
