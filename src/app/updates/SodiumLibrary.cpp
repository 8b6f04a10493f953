// SPDX-License-Identifier: GPL-3.0-or-later
#include "SodiumLibrary.h"

namespace typlark::app::updates {

namespace {

// The soname the headers belong to.
constexpr const char* soname = "libsodium.so.23";

} // namespace

// Resolves the three functions from the named library, then reads usable and error from the
// wrapper after all of them, so a library that failed to open or one missing function is reported
// through those two fields.
SodiumLibrary::Opened SodiumLibrary::open(const char* name)
{
    Opened opened;
    core::SharedLibrary shared(name, "The signature library");
    auto& l = opened.library;
    shared.resolve("sodium_init", l.init);
    shared.resolve("sodium_base642bin", l.base642bin);
    shared.resolve("crypto_sign_verify_detached", l.signVerifyDetached);
    opened.usable = shared.usable();
    opened.error = shared.error();
    return opened;
}

const SodiumLibrary* SodiumLibrary::get()
{
    // Delegates to core::usableLibrary keyed on the soname the headers match; a nullptr here makes
    // signatureValid refuse every archive.
    return core::usableLibrary<SodiumLibrary>(soname);
}

const std::string& SodiumLibrary::error()
{
    // Gives the reason recorded under the same soname that get() uses.
    return core::libraryError<SodiumLibrary>(soname);
}

} // namespace typlark::app::updates
