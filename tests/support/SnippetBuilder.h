// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Snippet.h"

namespace typlark::test {

// A snippet for a test, with a fresh id; what the test sets is its data:
//   core::Snippet s = SnippetBuilder("sig", "Best regards").label("Signature").created(at);
class SnippetBuilder {
public:
    SnippetBuilder(std::string abbreviation, std::string content)
    {
        m_snippet.id = core::Uuid::random();
        m_snippet.abbreviation = std::move(abbreviation);
        m_snippet.content = std::move(content);
    }

    SnippetBuilder& label(std::string label)
    {
        m_snippet.label = std::move(label);
        return *this;
    }
    SnippetBuilder& tags(std::vector<std::string> tags)
    {
        m_snippet.rare().tags = std::move(tags);
        return *this;
    }
    SnippetBuilder& caseMode(core::CaseMode mode)
    {
        m_snippet.caseMode = mode;
        return *this;
    }
    // Made (and last changed) at `at`.
    SnippetBuilder& created(core::Date at)
    {
        m_snippet.createdAt = at;
        m_snippet.modifiedAt = at;
        return *this;
    }
    SnippetBuilder& modified(core::Date at)
    {
        m_snippet.modifiedAt = at;
        return *this;
    }
    // Expanded `times` times, the last at `last` (none: not known).
    SnippetBuilder& used(std::int64_t times, std::optional<core::Date> last)
    {
        m_snippet.rare().expansionCount = times;
        m_snippet.rare().lastExpandedAt = last;
        return *this;
    }

    const core::Snippet& snippet() const { return m_snippet; }
    operator core::Snippet() const { return m_snippet; }

private:
    core::Snippet m_snippet;
};

} // namespace typlark::test
