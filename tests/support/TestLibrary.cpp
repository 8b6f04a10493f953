// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestLibrary.h"

#include <chrono>
#include <stdexcept>
#include <utility>

#include "SnippetBuilder.h"
#include "core/ManualScheduler.h"
#include "core/SnippetStore.h"

namespace typlark::test {

TestLibrary& TestLibrary::group(std::string name)
{
    core::SnippetGroup group;
    group.id = core::Uuid::random();
    group.name = std::move(name);
    m_groups.push_back(std::move(group));
    return *this;
}

TestLibrary& TestLibrary::snippet(std::string abbreviation, std::string content)
{
    // A snippet added before any group() goes into a group named "Mine".
    if (m_groups.empty()) {
        group("Mine");
    }
    // The label is copied before the abbreviation is moved into the builder, which leaves the
    // moved-from string unspecified.
    auto label = abbreviation;
    m_groups.back().snippets.push_back(SnippetBuilder(std::move(abbreviation), std::move(content)).label(label));
    return *this;
}

core::Snippet& TestLibrary::last()
{
    // Options act on the newest group's last snippet, so a label() right after group() throws even
    // when earlier groups hold snippets.
    if (m_groups.empty() || m_groups.back().snippets.empty()) {
        throw std::logic_error("TestLibrary: a snippet option before any snippet");
    }
    return m_groups.back().snippets.back();
}

TestLibrary& TestLibrary::label(std::string label)
{
    last().label = std::move(label);
    return *this;
}

TestLibrary& TestLibrary::caseMode(core::CaseMode mode)
{
    last().caseMode = mode;
    return *this;
}

TestLibrary& TestLibrary::used(std::int64_t times, core::Date last)
{
    // this-> is needed because the parameter last hides the member function.
    this->last().rare().expansionCount = times;
    this->last().rare().lastExpandedAt = last;
    return *this;
}

TestLibrary& TestLibrary::settings(std::function<void(core::Settings&)> configure)
{
    m_settings.push_back(std::move(configure));
    return *this;
}

TestLibrary& TestLibrary::inUse()
{
    return settings([](core::Settings& s) {
        s.hasSeenWelcome = true;
        s.libraryPrefixMigrated = true;
    });
}

TestLibrary& TestLibrary::fill(std::function<void(core::SnippetStore&)> fill)
{
    m_fills.push_back(std::move(fill));
    return *this;
}

std::string TestLibrary::id(const std::string& abbreviation) const
{
    // When abbreviations repeat, the first match in group order wins; groupID likewise takes the
    // first group with that name.
    for (const auto& group : m_groups) {
        for (const auto& snippet : group.snippets) {
            if (snippet.abbreviation == abbreviation) {
                return snippet.id.toString();
            }
        }
    }
    return {};
}

std::string TestLibrary::groupID(const std::string& name) const
{
    for (const auto& group : m_groups) {
        if (group.name == name) {
            return group.id.toString();
        }
    }
    return {};
}

bool TestLibrary::write(const std::string& root) const
{
    core::ManualClock clock;
    core::ManualScheduler scheduler(clock);
    // Runs the store on a manual clock and scheduler; the load must succeed before anything is
    // added, and the result is that of the final flush.
    core::SnippetStore store(core::StoreLayout(root), std::chrono::milliseconds(500), scheduler, clock);
    if (!store.load()) {
        return false;
    }
    // Groups and settings go in first, then the test's fills, so a fill sees both.
    addTo(store);
    for (const auto& fill : m_fills) {
        fill(store);
    }
    return store.flush().ok();
}

void TestLibrary::addTo(core::SnippetStore& store) const
{
    for (const auto& group : m_groups) {
        store.add(group);
    }
    // Settings editors run in the order given, after all groups, so a later one overrides a field
    // an earlier one set.
    for (const auto& configure : m_settings) {
        store.editSettings(configure);
    }
}

} // namespace typlark::test
