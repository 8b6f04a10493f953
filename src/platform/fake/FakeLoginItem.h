// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "platform/LoginItem.h"

namespace typlark::platform {

// A switch in memory; `failure`, when set, is the sentence every change
// fails with (the state stays).
class FakeLoginItem final : public LoginItem {
public:
    bool isEnabled() const override { return enabled; }
    core::Result<void, std::string> enable() override { return set(true); }
    core::Result<void, std::string> disable() override { return set(false); }

    bool enabled = false;
    std::optional<std::string> failure;
    // Every enable() and disable(), failed or not.
    int calls = 0;

private:
    core::Result<void, std::string> set(bool on)
    {
        ++calls;
        if (failure) {
            return *failure;
        }
        enabled = on;
        return {};
    }
};

} // namespace typlark::platform
