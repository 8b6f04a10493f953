// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace typlark::core {

// Ends one connection to a Signal when destroyed (or reset). Safe to keep
// past the signal's own life: it then does nothing. Move-only.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> disconnect)
        : m_disconnect(std::move(disconnect))
    {
    }
    ~Subscription() { reset(); }
    Subscription(Subscription&& other) noexcept
        : m_disconnect(std::exchange(other.m_disconnect, nullptr))
    {
    }
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_disconnect = std::exchange(other.m_disconnect, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    // Disconnects now; later calls do nothing.
    void reset()
    {
        if (auto disconnect = std::exchange(m_disconnect, nullptr)) {
            disconnect();
        }
    }
    bool active() const { return static_cast<bool>(m_disconnect); }

private:
    std::function<void()> m_disconnect;
};

// An observer list for observable core models, any number of listeners.
// subscribe() returns a handle that disconnects on destruction; connect()
// returns an id for listeners that live as long as the model. Single-thread:
// every call on the thread that owns the model.
//
// During publish() a listener may connect or disconnect any listener, itself
// included: one disconnected before its turn is not called, one connected
// during the publish hears only the next one.
template <typename... Args> class Signal {
public:
    using Slot = std::function<void(Args...)>;

    Signal() = default;
    // Listeners go with the model, also when it dies inside a publish.
    ~Signal() { m_state->listeners.clear(); }
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    int connect(Slot slot)
    {
        const int id = m_state->next++;
        m_state->listeners.emplace(id, std::make_shared<Slot>(std::move(slot)));
        return id;
    }
    void disconnect(int id) { m_state->listeners.erase(id); }

    [[nodiscard]] Subscription subscribe(Slot slot)
    {
        const int id = connect(std::move(slot));
        return Subscription([weak = std::weak_ptr<State>(m_state), id] {
            if (const auto state = weak.lock()) {
                state->listeners.erase(id);
            }
        });
    }

    std::size_t listenerCount() const { return m_state->listeners.size(); }

    void publish(Args... args) const
    {
        // The state stays alive even if a listener destroys the model.
        const std::shared_ptr<State> state = m_state;
        std::vector<std::pair<int, std::shared_ptr<Slot>>> order(state->listeners.begin(), state->listeners.end());
        for (const auto& [id, listener] : order) {
            if (state->listeners.count(id) != 0) {
                (*listener)(args...);
            }
        }
    }

private:
    struct State {
        std::map<int, std::shared_ptr<Slot>> listeners;
        int next = 1;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace typlark::core
