// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/Result.h"

namespace typlark::platform {

struct KeychainError {
    enum class Code { noSecretService, failed };
    Code code = Code::failed;
    std::string detail; // from the secret store, never the secret

    std::string message() const
    {
        if (code == Code::noSecretService) {
            return "No secret store is running (such as GNOME Keyring or KWallet), so the key was not saved.";
        }
        return detail.empty() ? std::string("The key could not be saved in the secret store.")
                              : "The key could not be saved in the secret store: " + detail;
    }
};

// Secrets kept for the user by the desktop, one per account name, under one
// service (the application id). There is no plain-file fallback.
class Keychain {
public:
    virtual ~Keychain() = default;
    // The stored secret, none when there is none or it cannot be read.
    virtual std::optional<std::string> read(std::string_view account) = 0;
    // Stores or replaces the secret; an empty value deletes it (deleting a
    // secret that is not there succeeds).
    virtual core::Result<void, KeychainError> write(std::string_view account, std::string_view value) = 0;
    // Whether a secret is stored, without ever prompting the user (a locked
    // collection answers false).
    virtual bool has(std::string_view account) = 0;
};

} // namespace typlark::platform
