// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SharedLibrary.h"

#include <dlfcn.h>

namespace typlark::core {

// The library is opened in the member list, so construction alone decides a load failure; RTLD_NOW
// binds every symbol at once.
SharedLibrary::SharedLibrary(const char* soname, std::string what)
    : m_soname(soname)
    , m_what(std::move(what))
    , m_handle(::dlopen(soname, RTLD_NOW | RTLD_LOCAL))
{
    if (!m_handle) {
        const char* why = ::dlerror();
        // When dlerror() gives no text, the soname is the reason shown.
        m_error = m_what + " could not be loaded: " + (why ? why : soname) + ".";
    }
}

void* SharedLibrary::find(const char* symbol) const
{
    // A library that failed to open finds nothing, so resolve() keeps the load error rather than a
    // missing-symbol one.
    return m_handle ? ::dlsym(m_handle, symbol) : nullptr;
}

} // namespace typlark::core
