// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/Keychain.h"

namespace typlark::platform {

// Secrets in memory. `unavailable` plays a desktop without a secret store;
// accounts in `locked` exist but would need the user's authentication.
class FakeKeychain final : public Keychain {
public:
    std::optional<std::string> read(std::string_view account) override;
    core::Result<void, KeychainError> write(std::string_view account, std::string_view value) override;
    bool has(std::string_view account) override;

    std::map<std::string, std::string, std::less<>> items;
    std::set<std::string, std::less<>> locked;
    bool unavailable = false;
    int prompts = 0; // reads of locked items
};

} // namespace typlark::platform
