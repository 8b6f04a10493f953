// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include <canberra.h>

#include "core/SharedLibrary.h"

namespace typlark::platform {

// The sound library, opened on the first sound rather than at start: with
// its codec and database libraries it keeps about 0.3 MB resident, and most
// runs play none. Opened once per process, from any thread; it stays loaded.
struct CanberraLibrary {
    decltype(&::ca_context_create) contextCreate = nullptr;
    decltype(&::ca_context_destroy) contextDestroy = nullptr;
    decltype(&::ca_context_play) contextPlay = nullptr;

    // Nullptr when the library could not be opened or lacks a function;
    // error() then says why.
    static const CanberraLibrary* get();
    static const std::string& error();

    using Opened = core::OpenedLibrary<CanberraLibrary>;
    // Opens the library by this name (tests give one that is missing).
    static Opened open(const char* soname);
};

} // namespace typlark::platform
