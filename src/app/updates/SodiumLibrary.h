// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include <sodium.h>

#include "core/SharedLibrary.h"

namespace typlark::app::updates {

// The signature library, opened when an update archive's signature is first
// checked rather than at start: it keeps about 0.12 MB resident, and most
// runs install no update. Opened once per process, from any thread; it
// stays loaded.
struct SodiumLibrary {
    decltype(&::sodium_init) init = nullptr;
    decltype(&::sodium_base642bin) base642bin = nullptr;
    decltype(&::crypto_sign_verify_detached) signVerifyDetached = nullptr;

    // Nullptr when the library could not be opened or lacks a function;
    // error() then says why.
    static const SodiumLibrary* get();
    static const std::string& error();

    using Opened = core::OpenedLibrary<SodiumLibrary>;
    // Opens the library by this name (tests give one that is missing).
    static Opened open(const char* soname);
};

} // namespace typlark::app::updates
