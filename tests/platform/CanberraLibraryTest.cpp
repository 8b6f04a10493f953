// SPDX-License-Identifier: GPL-3.0-or-later
// The sound library, opened on the first sound instead of at start.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "platform/linux/CanberraLibrary.h"
#include "platform/linux/CanberraSoundPlayer.h"

using namespace typlark::platform;

namespace {

bool loaded()
{
    void* handle = ::dlopen("libcanberra.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (handle) {
        ::dlclose(handle);
    }
    return handle != nullptr;
}

} // namespace

TEST(CanberraLibrary, OpenedOnFirstUseNotWhenThePlayerIsMade)
{
    const CanberraSoundPlayer player;
    EXPECT_FALSE(loaded());
    ASSERT_NE(CanberraLibrary::get(), nullptr) << CanberraLibrary::error();
    EXPECT_TRUE(loaded());
    EXPECT_EQ(CanberraLibrary::error(), "");
}

TEST(CanberraLibrary, AMissingOrForeignLibraryIsRefusedWithASentence)
{
    const auto missing = CanberraLibrary::open("libtyplark-missing-sound.so.0");
    EXPECT_FALSE(missing.usable);
    EXPECT_TRUE(missing.error.starts_with("The sound library could not be loaded: ")) << missing.error;
    EXPECT_TRUE(missing.error.ends_with(".")) << missing.error;

    const auto foreign = CanberraLibrary::open("libc.so.6");
    EXPECT_FALSE(foreign.usable);
    EXPECT_EQ(foreign.error, "The sound library libc.so.6 has no ca_context_create.");
}
