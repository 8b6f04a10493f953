// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/CurlLibrary.h"

#include "core/SharedLibrary.h"

namespace typlark::net {

namespace {

// The soname the headers belong to (ABI 4 since curl 7.16).
constexpr const char* soname = "libcurl.so.4";

using Loaded = core::OpenedLibrary<CurlLibrary>;

// Resolves every entry point into one OpenedLibrary. curl_global_init is resolved into a local
// only, because it is called once here and never again.
Loaded load(const char* name)
{
    Loaded loaded;
    core::SharedLibrary shared(name, "The network library");
    auto& l = loaded.library;
    decltype(&::curl_global_init) globalInit = nullptr;
    shared.resolve("curl_global_init", globalInit);
    shared.resolve("curl_easy_init", l.easyInit);
    shared.resolve("curl_easy_setopt", l.easySetopt);
    shared.resolve("curl_easy_perform", l.easyPerform);
    shared.resolve("curl_easy_getinfo", l.easyGetinfo);
    shared.resolve("curl_easy_strerror", l.easyStrerror);
    shared.resolve("curl_easy_cleanup", l.easyCleanup);
    shared.resolve("curl_slist_append", l.slistAppend);
    shared.resolve("curl_slist_free_all", l.slistFreeAll);
    shared.resolve("curl_url", l.url);
    shared.resolve("curl_url_set", l.urlSet);
    shared.resolve("curl_url_get", l.urlGet);
    shared.resolve("curl_url_cleanup", l.urlCleanup);
    shared.resolve("curl_free", l.free);
    // Never closed: the TLS libraries it pulls in do not unload cleanly.
    if (!shared.usable()) {
        loaded.error = shared.error();
        return loaded;
    }
    // Runs only after every symbol resolved. A failure leaves the result not usable, with a fixed
    // message.
    if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        loaded.error = "The network library could not be set up.";
        return loaded;
    }
    loaded.usable = true;
    return loaded;
}

const Loaded& loaded()
{
    // Loads under the fixed soname so the resolved functions match the headers' ABI.
    return core::openedOnce(&load, soname);
}

} // namespace

const CurlLibrary* CurlLibrary::get()
{
    // Returns null when loading or setup failed, so callers must check it and may read error() for
    // the reason.
    const Loaded& l = loaded();
    return l.usable ? &l.library : nullptr;
}

const std::string& CurlLibrary::error()
{
    return loaded().error;
}

} // namespace typlark::net
