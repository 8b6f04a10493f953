// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "platform/Keychain.h"

namespace typlark::platform {

// Keys in the desktop's Secret Service (GNOME Keyring, KWallet) through
// libsecret: one item per account, with the attributes "service" (the
// application id) and "account". Calls are synchronous D-Bus requests; a
// read may show the desktop's unlock prompt, has() never does.
class SecretServiceKeychain final : public Keychain {
public:
    explicit SecretServiceKeychain(std::string service = "com.fernquist.typlark");

    std::optional<std::string> read(std::string_view account) override;
    core::Result<void, KeychainError> write(std::string_view account, std::string_view value) override;
    bool has(std::string_view account) override;

private:
    std::string m_service;
};

} // namespace typlark::platform
