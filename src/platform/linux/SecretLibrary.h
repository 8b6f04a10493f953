// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include <libsecret/secret.h>

#include "core/SharedLibrary.h"

namespace typlark::platform {

// The secret-store library, opened when a key is first read or written
// rather than at start: it keeps about 0.2 MB resident, and most runs touch
// no key. Opened once per process, from any thread; it stays loaded.
struct SecretLibrary {
    decltype(&::secret_password_lookup_sync) passwordLookupSync = nullptr;
    decltype(&::secret_password_free) passwordFree = nullptr;
    decltype(&::secret_password_clear_sync) passwordClearSync = nullptr;
    decltype(&::secret_password_store_sync) passwordStoreSync = nullptr;
    decltype(&::secret_service_get_sync) serviceGetSync = nullptr;
    decltype(&::secret_service_search_sync) serviceSearchSync = nullptr;
    decltype(&::secret_item_get_locked) itemGetLocked = nullptr;

    // Nullptr when the library could not be opened or lacks a function;
    // error() then says why.
    static const SecretLibrary* get();
    static const std::string& error();

    using Opened = core::OpenedLibrary<SecretLibrary>;
    // Opens the library by this name (tests give one that is missing).
    static Opened open(const char* soname);
};

} // namespace typlark::platform
