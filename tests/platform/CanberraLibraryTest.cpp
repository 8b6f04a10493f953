// SPDX-License-Identifier: GPL-3.0-or-later
// The sound library, opened on the first sound instead of at start.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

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
    // In a fresh run of this test alone, whatever ran before it.
    const auto style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const CanberraSoundPlayer player;
            const bool before = loaded();
            const bool opened = CanberraLibrary::get() != nullptr;
            std::exit(!before && opened && loaded() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
    EXPECT_NE(CanberraLibrary::get(), nullptr) << CanberraLibrary::error();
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
