// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/CanberraLibrary.h"

#include <mutex>

#include <dlfcn.h>

namespace typlark::platform {

namespace {

// The soname the headers belong to.
constexpr const char* soname = "libcanberra.so.0";

template <typename Function>
bool resolve(void* handle, const char* soname, const char* name, Function& into, std::string& error)
{
    into = reinterpret_cast<Function>(::dlsym(handle, name));
    if (!into && error.empty()) {
        error = std::string("The sound library ") + soname + " has no " + name + ".";
    }
    return into != nullptr;
}

} // namespace

CanberraLibrary::Opened CanberraLibrary::open(const char* name)
{
    Opened opened;
    void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        opened.error = std::string("The sound library could not be loaded: ") + (why ? why : name) + ".";
        return opened;
    }
    auto& l = opened.library;
    bool all = true;
    const auto take = [&](const char* symbol, auto& into) {
        all = resolve(handle, name, symbol, into, opened.error) && all;
    };
    take("ca_context_create", l.contextCreate);
    take("ca_context_destroy", l.contextDestroy);
    take("ca_context_play", l.contextPlay);
    // Never closed: a context's backend threads may outlive its owner.
    opened.usable = all;
    return opened;
}

namespace {

const CanberraLibrary::Opened& loaded()
{
    static std::once_flag once;
    static CanberraLibrary::Opened instance;
    std::call_once(once, [] { instance = CanberraLibrary::open(soname); });
    return instance;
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
