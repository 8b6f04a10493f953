// SPDX-License-Identifier: GPL-3.0-or-later
// The archive library, opened on the first archive read instead of at start.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

#include "importers/ArchiveLibrary.h"

using namespace typlark::importers;

namespace {

bool loaded()
{
    void* handle = ::dlopen("libarchive.so.13", RTLD_NOW | RTLD_NOLOAD);
    if (handle) {
        ::dlclose(handle);
    }
    return handle != nullptr;
}

} // namespace

TEST(ArchiveLibrary, OpenedOnFirstUse)
{
    // In a fresh run of this test alone: an earlier test may have read an
    // archive.
    const auto style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool before = loaded();
            const bool opened = ArchiveLibrary::get() != nullptr;
            std::exit(!before && opened && loaded() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
    EXPECT_NE(ArchiveLibrary::get(), nullptr) << ArchiveLibrary::error();
    EXPECT_EQ(ArchiveLibrary::error(), "");
}

TEST(ArchiveLibrary, AMissingOrForeignLibraryIsRefusedWithASentence)
{
    const auto missing = ArchiveLibrary::open("libtyplark-missing-archive.so.13");
    EXPECT_FALSE(missing.usable);
    EXPECT_TRUE(missing.error.starts_with("The archive library could not be loaded: ")) << missing.error;
    EXPECT_TRUE(missing.error.ends_with(".")) << missing.error;

    const auto foreign = ArchiveLibrary::open("libc.so.6");
    EXPECT_FALSE(foreign.usable);
    EXPECT_EQ(foreign.error, "The archive library libc.so.6 has no archive_read_new.");
}
