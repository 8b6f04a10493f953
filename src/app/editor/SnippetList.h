// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/Snippet.h"

namespace typlark::app {

// The editor's list of snippets in order, shared: a copy copies no snippet
// and no row, and the snippets stay alive while any copy is held, whatever
// the library does meanwhile. Read-only.
class SnippetList {
public:
    using Rows = std::vector<const core::Snippet*>;
    using const_iterator = Rows::const_iterator;

    SnippetList() = default;
    // The rows live inside what the owner keeps alive.
    SnippetList(std::shared_ptr<const void> owner, const Rows* rows)
        : m_rows(std::move(owner), rows)
    {
    }

    std::size_t size() const { return m_rows ? m_rows->size() : 0; }
    bool empty() const { return size() == 0; }
    const core::Snippet* operator[](std::size_t row) const { return (*m_rows)[row]; }
    const core::Snippet* front() const { return m_rows->front(); }
    const_iterator begin() const { return m_rows ? m_rows->begin() : const_iterator(); }
    const_iterator end() const { return m_rows ? m_rows->end() : const_iterator(); }

private:
    std::shared_ptr<const Rows> m_rows;
};

} // namespace typlark::app
