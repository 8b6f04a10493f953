// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/CanberraLibrary.h"

#include "core/SharedLibrary.h"

namespace typlark::platform {

namespace {

// The soname the headers belong to.
constexpr const char* soname = "libcanberra.so.0";

} // namespace

CanberraLibrary::Opened CanberraLibrary::open(const char* name)
{
    Opened opened;
    core::SharedLibrary shared(name, "The sound library");
    auto& l = opened.library;
    shared.resolve("ca_context_create", l.contextCreate);
    shared.resolve("ca_context_destroy", l.contextDestroy);
    shared.resolve("ca_context_play", l.contextPlay);
    // Never closed: a context's backend threads may outlive its owner.
    opened.usable = shared.usable();
    opened.error = shared.error();
    return opened;
}

const CanberraLibrary* CanberraLibrary::get()
{
    return core::usableLibrary<CanberraLibrary>(soname);
}

const std::string& CanberraLibrary::error()
{
    return core::libraryError<CanberraLibrary>(soname);
}

} // namespace typlark::platform
