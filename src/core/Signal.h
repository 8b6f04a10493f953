// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <map>
#include <utility>

namespace typlark::core {

// A tiny observer list for observable core models: connect returns an id that
// disconnect takes. Main-thread only.
template <typename... Args>
class Signal {
public:
    using Slot = std::function<void(Args...)>;

    int connect(Slot slot)
    {
        const int id = m_next++;
        m_slots.emplace(id, std::move(slot));
        return id;
    }
    void disconnect(int id) { m_slots.erase(id); }

    void publish(Args... args) const
    {
        // Copy so a slot may connect or disconnect while we iterate.
        const auto slots = m_slots;
        for (const auto& [id, slot] : slots) {
            slot(args...);
        }
    }

private:
    std::map<int, Slot> m_slots;
    int m_next = 1;
};

} // namespace typlark::core
