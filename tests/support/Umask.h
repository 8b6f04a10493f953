// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/stat.h>

namespace typlark::test {

// Sets the process's umask for a scope (files made by threads and child
// processes started meanwhile follow it too) and puts the old one back,
// also when an assertion leaves the scope early.
class Umask {
public:
    explicit Umask(mode_t mask)
        : m_old(::umask(mask))
    {
    }
// GCC at -O1 cannot follow a Umask held in a std::optional and warns that
// m_old, set by every constructor, may be read uninitialized.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    ~Umask()
    {
        ::umask(m_old);
    }
#pragma GCC diagnostic pop
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t m_old;
};

} // namespace typlark::test
