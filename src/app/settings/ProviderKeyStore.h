// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

#include "core/AIRequest.h"
#include "core/Result.h"
#include "platform/Keychain.h"

namespace typlark::app {

// The AI providers' keys as the Scripts & AI pane sees them. Calls may wait
// on the secret store for long, so the pane makes them off the GUI thread:
// implementations must be safe to call from any thread.
class ProviderKeyStore {
public:
    virtual ~ProviderKeyStore() = default;
    virtual bool has(core::AIRequest::Provider provider) = 0;
    // An empty key removes the stored one.
    virtual core::Result<void, platform::KeychainError> write(core::AIRequest::Provider provider,
                                                              std::string_view key) = 0;
};

} // namespace typlark::app
