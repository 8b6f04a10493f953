// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace typlark::core {

// Lets work queued for later (a posted task, a timer, an answer from a
// worker) find out whether the object that queued it still exists. The
// owner holds one guard; wrapped callables run only while the owner lives.
// Revoked on the owner's thread: a callable wrapped here must be run there
// (post it through the Scheduler from any other thread). Tokens may be taken
// on any thread, also while the owner revokes: a listener thread posting at
// quit must not read the shared pointer while it is being reset, which tore
// it and corrupted the heap.
class LifetimeGuard {
public:
    LifetimeGuard() = default;
    ~LifetimeGuard() { revoke(); }
    LifetimeGuard(const LifetimeGuard&) = delete;
    LifetimeGuard& operator=(const LifetimeGuard&) = delete;

    // From here on nothing wrapped runs; for destructors that must stop
    // callbacks before their members go.
    void revoke()
    {
        std::shared_ptr<const int> gone;
        std::lock_guard lock(m_mutex);
        gone.swap(m_alive);
    }
    bool alive() const
    {
        std::lock_guard lock(m_mutex);
        return static_cast<bool>(m_alive);
    }

    // A cheap copyable check for callables that need more than wrap().
    class Token {
    public:
        Token() = default;
        bool alive() const { return !m_alive.expired(); }
        explicit operator bool() const { return alive(); }

    private:
        friend class LifetimeGuard;
        explicit Token(std::weak_ptr<const int> alive)
            : m_alive(std::move(alive))
        {
        }
        std::weak_ptr<const int> m_alive;
    };
    Token token() const
    {
        std::lock_guard lock(m_mutex);
        return Token(m_alive);
    }

    // The callable, run only while the owner lives; otherwise nothing.
    template <typename Function> auto wrap(Function function) const
    {
        return [token = token(), function = std::move(function)](auto&&... args) mutable {
            if (token.alive()) {
                function(std::forward<decltype(args)>(args)...);
            }
        };
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const int> m_alive = std::make_shared<const int>(0);
};

} // namespace typlark::core
