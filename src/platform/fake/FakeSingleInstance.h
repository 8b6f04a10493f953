// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <utility>

#include "platform/SingleInstance.h"

namespace typlark::platform {

// A session with at most one other copy (`running`); forwarded requests are
// recorded, and a test plays a later copy by calling the kept handlers.
class FakeSingleInstance final : public SingleInstance {
public:
    std::optional<std::string> findRunningCopy(const std::vector<std::string>& ids) const override
    {
        for (const auto& id : ids) {
            if (running && *running == id) {
                return id;
            }
        }
        return std::nullopt;
    }
    bool forward(const std::string& service, const Forward& forward) const override
    {
        forwarded.emplace_back(service, forward);
        return running && *running == service;
    }
    bool listen(const std::string& name, Handlers given) override
    {
        handlers = std::move(given);
        if (running) {
            return false;
        }
        listening = name;
        return true;
    }

    std::optional<std::string> running;
    std::optional<std::string> listening;
    Handlers handlers;
    mutable std::vector<std::pair<std::string, Forward>> forwarded;
};

} // namespace typlark::platform
