// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <functional>

#include "core/Uuid.h"

namespace typlark::matcher {

// Two rules that cannot both work as the user expects.
class Conflict {
public:
    enum class Kind {
        duplicate, // equal triggers: only the first listed ever fires
        shadowed, // an immediate trigger begins a longer one, which can never be finished
    };

    // The two ids in the order of the rules in the list.
    static Conflict duplicate(const core::Uuid& first, const core::Uuid& second)
    {
        return {Kind::duplicate, first, second};
    }
    static Conflict shadowed(const core::Uuid& shorter, const core::Uuid& longer)
    {
        return {Kind::shadowed, shorter, longer};
    }

    Kind kind() const { return m_kind; }
    // duplicate: the first and second id; shadowed: shorter and longer.
    const core::Uuid& first() const { return m_first; }
    const core::Uuid& second() const { return m_second; }
    const core::Uuid& shorter() const { return m_first; }
    const core::Uuid& longer() const { return m_second; }
    std::array<core::Uuid, 2> ruleIDs() const { return {m_first, m_second}; }

    bool operator==(const Conflict&) const = default;

private:
    Conflict(Kind kind, const core::Uuid& first, const core::Uuid& second)
        : m_kind(kind)
        , m_first(first)
        , m_second(second)
    {
    }

    Kind m_kind;
    core::Uuid m_first;
    core::Uuid m_second;
};

} // namespace typlark::matcher

template <> struct std::hash<typlark::matcher::Conflict> {
    std::size_t operator()(const typlark::matcher::Conflict& conflict) const noexcept
    {
        const std::hash<typlark::core::Uuid> h;
        return h(conflict.first()) * 31 + h(conflict.second()) * 7 + static_cast<std::size_t>(conflict.kind());
    }
};
