// SPDX-License-Identifier: GPL-3.0-or-later
// The database library, opened on the first read of TextExpander's browser
// database instead of at start. This test program links SQLite itself (to
// write its fixtures), so only the opening is checked here.
#include <gtest/gtest.h>

#include "importers/SqliteLibrary.h"

using namespace typlark::importers;

TEST(SqliteLibrary, OpensTheSystemLibrary)
{
    ASSERT_NE(SqliteLibrary::get(), nullptr) << SqliteLibrary::error();
    EXPECT_EQ(SqliteLibrary::error(), "");
}

TEST(SqliteLibrary, AMissingOrForeignLibraryIsRefusedWithASentence)
{
    const auto missing = SqliteLibrary::open("libtyplark-missing-sqlite3.so.0");
    EXPECT_FALSE(missing.usable);
    EXPECT_TRUE(missing.error.starts_with("The database library could not be loaded: ")) << missing.error;
    EXPECT_TRUE(missing.error.ends_with(".")) << missing.error;

    const auto foreign = SqliteLibrary::open("libc.so.6");
    EXPECT_FALSE(foreign.usable);
    EXPECT_EQ(foreign.error, "The database library libc.so.6 has no sqlite3_open_v2.");
}
