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

namespace {

const CanberraLibrary::Opened& loaded()
{
    return core::openedOnce(&CanberraLibrary::open, soname);
}

} // namespace

const CanberraLibrary* CanberraLibrary::get()
{
    const auto& l = loaded();
    return l.usable ? &l.library : nullptr;
}

const std::string& CanberraLibrary::error()
{
    return loaded().error;
}

} // namespace typlark::platform
