// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>

#include "core/FindReplace.h"
#include "core/SnippetGroup.h"

namespace typlark::test {

// A pattern that backtracks: each "a" more before the "b" doubles the work.
inline core::FindReplaceQuery slowPattern()
{
    core::FindReplaceQuery q;
    // Moved in: assigning the literal trips a false -Wrestrict in GCC 12.
    std::string find = "(a+)+$";
    q.find = std::move(find);
    q.replace = "z";
    q.regex = true;
    return q;
}

// The longest run of "a" before a "b" that slowPattern() searches within
// the matcher's own limit for one field: text that takes about as long as
// one field may.
inline std::size_t longestSearchableRun()
{
    std::size_t n = 12;
    for (; n < 40; ++n) {
        core::SnippetGroup probe;
        probe.snippets.resize(1);
        probe.snippets[0].content = std::string(n + 1, 'a') + "b";
        if (!core::findReplaceSearch({&probe}, slowPattern(), {std::chrono::hours(1)})) {
            break;
        }
    }
    return n;
}

} // namespace typlark::test
