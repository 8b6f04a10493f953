// SPDX-License-Identifier: GPL-3.0-or-later
#include "SodiumLibrary.h"

namespace typlark::app::updates {

namespace {

// The soname the headers belong to.
constexpr const char* soname = "libsodium.so.23";

} // namespace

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

namespace {

const SodiumLibrary::Opened& loaded()
{
    return core::openedOnce(&SodiumLibrary::open, soname);
}

} // namespace

const SodiumLibrary* SodiumLibrary::get()
{
    const auto& l = loaded();
    return l.usable ? &l.library : nullptr;
}

const std::string& SodiumLibrary::error()
{
    return loaded().error;
}

} // namespace typlark::app::updates
