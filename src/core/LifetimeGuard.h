// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <utility>

namespace typlark::core {

// Lets work queued for later (a posted task, a timer, an answer from a
// worker) find out whether the object that queued it still exists. The
// owner holds one guard; wrapped callables run only while the owner lives.
// Checked and revoked on the owner's thread: a callable wrapped here must be
// run there (post it through the Scheduler from any other thread).
class LifetimeGuard {
public:
    LifetimeGuard() = default;
    ~LifetimeGuard() { revoke(); }
    LifetimeGuard(const LifetimeGuard&) = delete;
    LifetimeGuard& operator=(const LifetimeGuard&) = delete;

    // From here on nothing wrapped runs; for destructors that must stop
    // callbacks before their members go.
    void revoke() { m_alive.reset(); }
    bool alive() const { return static_cast<bool>(m_alive); }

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
    Token token() const { return Token(m_alive); }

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
    std::shared_ptr<const int> m_alive = std::make_shared<const int>(0);
};

} // namespace typlark::core
