// SPDX-License-Identifier: GPL-3.0-or-later
// The secret-store library, opened when a key is first read or written
// instead of at start.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

#include "platform/linux/SecretLibrary.h"
#include "platform/linux/SecretServiceKeychain.h"

using namespace typlark::platform;

namespace {

// RTLD_NOLOAD returns a handle only if the library is already in the process and never loads it.
// The dlclose drops the reference that lookup added.
bool secretLoaded()
{
    void* handle = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (handle) {
        ::dlclose(handle);
    }
    return handle != nullptr;
}

} // namespace

TEST(SecretLibrary, OpenedOnFirstUseNotWhenTheKeychainIsMade)
{
    // In a fresh run of this test alone, whatever ran before it.
    const auto style = GTEST_FLAG_GET(death_test_style);
    // In the threadsafe style, the child re-executes the binary to run this test alone, so
    // libraries loaded by earlier tests are absent. The old style is restored after.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits 0 only if the library was absent after the keychain was made, get() returned
    // it, and it was loaded afterwards.
    EXPECT_EXIT(
        {
            const SecretServiceKeychain keychain("com.example.typlark-test");
            const bool before = secretLoaded();
            const bool opened = SecretLibrary::get() != nullptr;
            std::exit(!before && opened && secretLoaded() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
    // In the parent, get() loads the library too, and error() stays empty on success.
    EXPECT_NE(SecretLibrary::get(), nullptr) << SecretLibrary::error();
    EXPECT_EQ(SecretLibrary::error(), "");
}

TEST(SecretLibrary, AMissingOrForeignLibraryIsRefusedWithASentence)
{
    // The error is a full sentence: a fixed prefix, the loader's reason and a closing full stop.
    const auto missing = SecretLibrary::open("libtyplark-missing-secret.so.0");
    EXPECT_FALSE(missing.usable);
    EXPECT_TRUE(missing.error.starts_with("The secret-store library could not be loaded: ")) << missing.error;
    EXPECT_TRUE(missing.error.ends_with(".")) << missing.error;

    // libc loads but lacks the lookup function, so it is refused by name.
    const auto foreign = SecretLibrary::open("libc.so.6");
    EXPECT_FALSE(foreign.usable);
    EXPECT_EQ(foreign.error, "The secret-store library libc.so.6 has no secret_password_lookup_sync.");
}
