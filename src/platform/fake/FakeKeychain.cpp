// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/fake/FakeKeychain.h"

namespace typlark::platform {

// With no secret store, nothing is read and no prompt is counted. A locked account counts one
// prompt and is then read like any other.
std::optional<std::string> FakeKeychain::read(std::string_view account)
{
    if (unavailable) {
        return std::nullopt;
    }
    if (locked.contains(account)) {
        ++prompts;
    }
    const auto found = items.find(account);
    if (found == items.end()) {
        return std::nullopt;
    }
    return found->second;
}

core::Result<void, KeychainError> FakeKeychain::write(std::string_view account, std::string_view value)
{
    if (unavailable) {
        return KeychainError{KeychainError::Code::noSecretService, {}};
    }
    // An empty value deletes the account instead of storing an empty secret. Deleting an account
    // that is absent still succeeds.
    if (value.empty()) {
        if (const auto found = items.find(account); found != items.end()) {
            items.erase(found);
        }
        return {};
    }
    items.insert_or_assign(std::string(account), std::string(value));
    return {};
}

bool FakeKeychain::has(std::string_view account)
{
    // Locked accounts report as absent here even though read() returns them, and has() never
    // counts a prompt.
    return !unavailable && !locked.contains(account) && items.find(account) != items.end();
}

} // namespace typlark::platform
