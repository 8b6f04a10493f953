// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace typlark::platform {

// The X resource ids this process's Qt connection hands out: a window is
// one of ours when `(id & ~mask) == base`. Both 0 when Qt runs on no X
// server (offscreen, Wayland).
struct QtWindowIds {
    std::uint32_t base = 0;
    std::uint32_t mask = 0;

    bool owns(std::uint64_t window) const { return mask != 0 && window > 1 && (window & ~std::uint64_t(mask)) == base; }
};

QtWindowIds qtWindowIds();

} // namespace typlark::platform
