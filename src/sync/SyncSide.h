// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>

namespace typlark::sync {

// The two sides of a sync, each stored as a fixed lower-case word.
enum class SyncSide { local, remote };

constexpr std::string_view toRaw(SyncSide side)
{
    return side == SyncSide::local ? "local" : "remote";
}

constexpr std::optional<SyncSide> syncSideFromRaw(std::string_view raw)
{
    if (raw == "local") {
        return SyncSide::local;
    }
    if (raw == "remote") {
        return SyncSide::remote;
    }
    // Any text other than exactly "local" or "remote", a different case included, gives no side.
    return std::nullopt;
}

} // namespace typlark::sync
