// SPDX-License-Identifier: GPL-3.0-or-later
// The signature library, opened when an update's signature is first checked
// instead of at start. This test program links libsodium itself (to sign its
// archives), so only the opening is checked here.
#include <gtest/gtest.h>

#include "app/updates/SodiumLibrary.h"

using namespace typlark::app::updates;

TEST(SodiumLibrary, OpensTheSystemLibrary)
{
    ASSERT_NE(SodiumLibrary::get(), nullptr) << SodiumLibrary::error();
    EXPECT_EQ(SodiumLibrary::error(), "");
}

TEST(SodiumLibrary, AMissingOrForeignLibraryIsRefusedWithASentence)
{
    const auto missing = SodiumLibrary::open("libtyplark-missing-sodium.so.23");
    EXPECT_FALSE(missing.usable);
    EXPECT_TRUE(missing.error.starts_with("The signature library could not be loaded: ")) << missing.error;
    EXPECT_TRUE(missing.error.ends_with(".")) << missing.error;

    const auto foreign = SodiumLibrary::open("libc.so.6");
    EXPECT_FALSE(foreign.usable);
    EXPECT_EQ(foreign.error, "The signature library libc.so.6 has no sodium_init.");
}
