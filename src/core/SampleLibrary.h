// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Date.h"
#include "SnippetGroup.h"

namespace typlark::core {

// The sample groups seeded into an empty library, and the tests for sample
// groups the user has not touched. The owner name written into the samples
// belongs to the instance (the application keeps one), not to the process.
class SampleLibrary {
public:
    using RetiredHashes = std::map<std::string, std::set<std::string>, std::less<>>;

    // "Your Name" until the application sets the user's full name.
    std::string ownerName = "Your Name";

    // The five sample groups, dated back from `now`, with fresh ids.
    std::vector<SnippetGroup> groups(Date now) const;
    // A sample group the user has not changed (deleting snippets is no change).
    bool isUntouchedStarter(const SnippetGroup& group) const;

    // Digests of sample texts earlier versions shipped, by abbreviation.
    static const RetiredHashes& retiredContentHashes();
    // Lower-case hexadecimal SHA-256 of the text's UTF-8 bytes.
    static std::string sha256(std::string_view text);

private:
    std::string firstName() const;
};

} // namespace typlark::core
