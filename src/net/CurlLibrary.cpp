// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/CurlLibrary.h"

#include <mutex>

#include <dlfcn.h>

namespace typlark::net {

namespace {

// The soname the headers belong to (ABI 4 since curl 7.16).
constexpr const char* soname = "libcurl.so.4";

struct Loaded {
    CurlLibrary library;
    bool usable = false;
    std::string error;
};

template <typename Function> bool resolve(void* handle, const char* name, Function& into, std::string& error)
{
    into = reinterpret_cast<Function>(::dlsym(handle, name));
    if (!into && error.empty()) {
        error = std::string("The network library ") + soname + " has no " + name + ".";
    }
    return into != nullptr;
}

Loaded load()
{
    Loaded loaded;
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        loaded.error = std::string("The network library could not be loaded: ") + (why ? why : soname) + ".";
        return loaded;
    }
    auto& l = loaded.library;
    bool all = true;
    const auto take = [&](const char* name, auto& into) { all = resolve(handle, name, into, loaded.error) && all; };
    decltype(&::curl_global_init) globalInit = nullptr;
    take("curl_global_init", globalInit);
    take("curl_easy_init", l.easyInit);
    take("curl_easy_setopt", l.easySetopt);
    take("curl_easy_perform", l.easyPerform);
    take("curl_easy_getinfo", l.easyGetinfo);
    take("curl_easy_strerror", l.easyStrerror);
    take("curl_easy_cleanup", l.easyCleanup);
    take("curl_slist_append", l.slistAppend);
    take("curl_slist_free_all", l.slistFreeAll);
    take("curl_url", l.url);
    take("curl_url_set", l.urlSet);
    take("curl_url_get", l.urlGet);
    take("curl_url_cleanup", l.urlCleanup);
    take("curl_free", l.free);
    // Never closed: the TLS libraries it pulls in do not unload cleanly.
    if (!all) {
        return loaded;
    }
    if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        loaded.error = "The network library could not be set up.";
        return loaded;
    }
    loaded.usable = true;
    return loaded;
}

const Loaded& loaded()
{
    static std::once_flag once;
    static Loaded instance;
    std::call_once(once, [] { instance = load(); });
    return instance;
}

} // namespace

const CurlLibrary* CurlLibrary::get()
{
    const Loaded& l = loaded();
    return l.usable ? &l.library : nullptr;
}

const std::string& CurlLibrary::error()
{
    return loaded().error;
}

} // namespace typlark::net
