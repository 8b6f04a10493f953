// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/AIRequest.h"
#include "core/Result.h"
#include "platform/Keychain.h"

namespace typlark::app {

// The users' own API keys of the AI providers, kept in the desktop's secret
// store under the accounts "anthropic-api-key" and "openai-api-key". Keys
// are never logged or shown.
class ProviderKeys {
public:
    explicit ProviderKeys(platform::Keychain& keychain)
        : m_keychain(keychain)
    {
    }

    std::optional<std::string> read(core::AIRequest::Provider provider) const;
    // An empty key deletes the stored one.
    core::Result<void, platform::KeychainError> write(core::AIRequest::Provider provider, std::string_view key);
    bool has(core::AIRequest::Provider provider) const;

private:
    platform::Keychain& m_keychain;
};

} // namespace typlark::app
