// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/SecretLibrary.h"

namespace typlark::platform {

namespace {

// The soname the headers belong to.
constexpr const char* soname = "libsecret-1.so.0";

} // namespace

SecretLibrary::Opened SecretLibrary::open(const char* name)
{
    Opened opened;
    // Each resolve fills one function pointer of opened.library from the library. The usable flag
    // and error are read after all the resolves.
    core::SharedLibrary shared(name, "The secret-store library");
    auto& l = opened.library;
    shared.resolve("secret_password_lookup_sync", l.passwordLookupSync);
    shared.resolve("secret_password_free", l.passwordFree);
    shared.resolve("secret_password_clear_sync", l.passwordClearSync);
    shared.resolve("secret_password_store_sync", l.passwordStoreSync);
    shared.resolve("secret_service_get_sync", l.serviceGetSync);
    shared.resolve("secret_service_search_sync", l.serviceSearchSync);
    shared.resolve("secret_item_get_locked", l.itemGetLocked);
    opened.usable = shared.usable();
    opened.error = shared.error();
    return opened;
}

const SecretLibrary* SecretLibrary::get()
{
    // get() and error() pass the same soname, the one the headers belong to, so both describe the
    // same library load.
    return core::usableLibrary<SecretLibrary>(soname);
}

const std::string& SecretLibrary::error()
{
    return core::libraryError<SecretLibrary>(soname);
}

} // namespace typlark::platform
