// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "SyncFixture.h"
#include "sync/FolderLibrarySync.h"
#include "sync/SyncActivity.h"
#include "sync/SyncEngine.h"
#include "sync/SyncSide.h"

using namespace typlark;
using namespace typlark::test;

// syncSideFromRaw matches exactly and is case-sensitive, so "Local", an empty string and an
// unknown word all fail. Two synced activities compare unequal when their times differ by a single
// millisecond.
TEST(SyncTypes, SidesActivitiesAndTheNullEngine)
{
    EXPECT_EQ(sync::syncSideFromRaw("local"), sync::SyncSide::local);
    EXPECT_EQ(sync::syncSideFromRaw("remote"), sync::SyncSide::remote);
    for (const char* raw : {"Local", "", "both"}) {
        EXPECT_FALSE(sync::syncSideFromRaw(raw)) << raw;
    }
    EXPECT_EQ(sync::SyncActivity::working(), sync::SyncActivity::working());
    EXPECT_NE(sync::SyncActivity::synced(kT0), sync::SyncActivity::synced(kT0 + 1ms));

    sync::NoSyncEngine off;
    EXPECT_EQ(off.name(), "Off");
    bool pushed = false;
    // `pushed` is checked straight after push with nothing pumped, so NoSyncEngine must call its
    // completion, with success, before push returns.
    off.push(group("G"), [&](sync::SyncResult r) { pushed = r.ok(); });
    EXPECT_TRUE(pushed);
}

TEST(SyncTypes, FolderKeys)
{
    // Keys are computed on the lexically normalised path: a trailing slash, "." and ".." segments
    // all give the key of the plain path, while a different path gives a different key.
    EXPECT_EQ(sync::FolderLibrarySync::key("/Users/Shared/Sync"), "e5ceb6c9e1643b40");
    EXPECT_EQ(sync::FolderLibrarySync::key("/Users/Shared/Sync/"), "e5ceb6c9e1643b40");
    EXPECT_EQ(sync::FolderLibrarySync::key("/Users/Shared/./Sync"), "e5ceb6c9e1643b40");
    EXPECT_EQ(sync::FolderLibrarySync::key("/Users/Shared/x/../Sync"), "e5ceb6c9e1643b40");
    EXPECT_NE(sync::FolderLibrarySync::key("/Users/Shared/Sync2"), "e5ceb6c9e1643b40");
}
