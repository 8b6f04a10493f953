// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "core/SnippetGroup.h"

namespace typlark::core {
class SnippetStore;
}

namespace typlark::test {

// A library a test writes before it starts the real typlark on it, saved
// as the application itself saves one. Built fluently:
//   TestLibrary().snippet("sig", "Best regards").label("Signature").inUse().write(root)
// A snippet gets a fresh id and its abbreviation as its label; it goes into
// the group named last ("Mine" when none was). label(), caseMode() and
// used() change the snippet added last.
class TestLibrary {
public:
    // The snippets added from here on go into a new group with this name.
    TestLibrary& group(std::string name);
    TestLibrary& snippet(std::string abbreviation, std::string content);
    TestLibrary& label(std::string label);
    TestLibrary& caseMode(core::CaseMode mode);
    TestLibrary& used(std::int64_t times, core::Date last);

    // Changes the settings (in the order given).
    TestLibrary& settings(std::function<void(core::Settings&)> configure);
    // Its welcome seen (no window over the test's) and written for the
    // global prefix already (nothing to move onto it).
    TestLibrary& inUse();
    // Whatever else the test puts in, through the store, after the groups
    // and the settings.
    TestLibrary& fill(std::function<void(core::SnippetStore&)> fill);

    // The id of the snippet with this abbreviation, of the group with this
    // name; empty when there is none.
    std::string id(const std::string& abbreviation) const;
    std::string groupID(const std::string& name) const;

    // Writes it at `root` (made when missing) over what is there; false
    // when the store could not load or save.
    bool write(const std::string& root) const;
    // Adds its groups to a store already loaded, and changes its settings.
    void addTo(core::SnippetStore& store) const;

private:
    core::Snippet& last();

    std::vector<core::SnippetGroup> m_groups;
    std::vector<std::function<void(core::Settings&)>> m_settings;
    std::vector<std::function<void(core::SnippetStore&)>> m_fills;
};

} // namespace typlark::test
