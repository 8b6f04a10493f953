// SPDX-License-Identifier: GPL-3.0-or-later
#include "shortcuts/XmlLibrary.h"

#include <mutex>

#include <dlfcn.h>

namespace typlark::shortcuts {

namespace {

// The soname the headers belong to.
constexpr const char* soname = "libxml2.so.2";

template <typename Pointer>
bool resolve(void* handle, const char* soname, const char* name, Pointer& into, std::string& error)
{
    into = reinterpret_cast<Pointer>(::dlsym(handle, name));
    if (!into && error.empty()) {
        error = std::string("The XML library ") + soname + " has no " + name + ".";
    }
    return into != nullptr;
}

} // namespace

XmlLibrary::Opened XmlLibrary::open(const char* name)
{
    Opened opened;
    void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        opened.error = std::string("The XML library could not be loaded: ") + (why ? why : name) + ".";
        return opened;
    }
    auto& l = opened.library;
    bool all = true;
    const auto take = [&](const char* symbol, auto& into) {
        all = resolve(handle, name, symbol, into, opened.error) && all;
    };
    take("xmlReadMemory", l.readMemory);
    take("xmlFreeDoc", l.freeDoc);
    take("xmlDocGetRootElement", l.docGetRootElement);
    take("xmlGetProp", l.getProp);
    take("xmlStrcmp", l.stringCompare);
    take("xmlFree", l.freeMemory);
    // Never closed: documents may be open on other threads.
    opened.usable = all && *l.freeMemory != nullptr;
    return opened;
}

namespace {

const XmlLibrary::Opened& loaded()
{
    static std::once_flag once;
    static XmlLibrary::Opened instance;
    std::call_once(once, [] { instance = XmlLibrary::open(soname); });
    return instance;
}

} // namespace

const XmlLibrary* XmlLibrary::get()
{
    const auto& l = loaded();
    return l.usable ? &l.library : nullptr;
}

const std::string& XmlLibrary::error()
{
    return loaded().error;
}

} // namespace typlark::shortcuts
