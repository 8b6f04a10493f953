// SPDX-License-Identifier: GPL-3.0-or-later
// The XML library, opened on the first Xfce shortcut file read instead of at start.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

#include "shortcuts/XmlLibrary.h"

using namespace typlark::shortcuts;

namespace {

bool loaded()
{
    void* handle = ::dlopen("libxml2.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (handle) {
        ::dlclose(handle);
    }
    return handle != nullptr;
}

} // namespace

TEST(XmlLibrary, OpenedOnFirstUse)
{
    // In a fresh run of this test alone: an earlier test may have read an Xfce
    // file.
    const auto style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool before = loaded();
            const bool opened = XmlLibrary::get() != nullptr;
            std::exit(!before && opened && loaded() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
    EXPECT_NE(XmlLibrary::get(), nullptr) << XmlLibrary::error();
    EXPECT_EQ(XmlLibrary::error(), "");
}

TEST(XmlLibrary, AMissingOrForeignLibraryIsRefusedWithASentence)
{
    const auto missing = XmlLibrary::open("libtyplark-missing-xml.so.2");
    EXPECT_FALSE(missing.usable);
    EXPECT_TRUE(missing.error.starts_with("The XML library could not be loaded: ")) << missing.error;
    EXPECT_TRUE(missing.error.ends_with(".")) << missing.error;

    const auto foreign = XmlLibrary::open("libc.so.6");
    EXPECT_FALSE(foreign.usable);
    EXPECT_EQ(foreign.error, "The XML library libc.so.6 has no xmlReadMemory.");
}
