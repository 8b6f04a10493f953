// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/expansion/ProviderKeys.h"

namespace typlark::app {

std::optional<std::string> ProviderKeys::read(core::AIRequest::Provider provider) const
{
    // Each provider maps to one keychain account through core::keychainAccount, so read, write and
    // has for a provider address the same stored entry.
    return m_keychain.read(core::keychainAccount(provider));
}

core::Result<void, platform::KeychainError> ProviderKeys::write(core::AIRequest::Provider provider,
                                                                std::string_view key)
{
    // The key goes to the keychain exactly as given.
    return m_keychain.write(core::keychainAccount(provider), key);
}

bool ProviderKeys::has(core::AIRequest::Provider provider) const
{
    return m_keychain.has(core::keychainAccount(provider));
}

} // namespace typlark::app
