// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "StoreTempDir.h"
#include "core/AtomicFile.h"
#include "core/Sha256.h"

using namespace typlark::core;
using typlark::test::entries;
using typlark::test::readFile;
using typlark::test::TempDir;
using typlark::test::writeFile;

TEST(AtomicFileTest, WritesCreateTheFolderChainAndLeaveNoTemporaryFile)
{
    TempDir dir;
    const auto target = dir / "a/b/c/settings.json";
    ASSERT_TRUE(AtomicFile::write("first", target));
    EXPECT_EQ(readFile(target), "first");
    ASSERT_TRUE(AtomicFile::write("second, longer", target));
    EXPECT_EQ(readFile(target), "second, longer");
    ASSERT_TRUE(AtomicFile::write("", target));
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(readFile(target), "");
    EXPECT_EQ(entries(target.parent_path()), std::set<std::string>{"settings.json"});
}

TEST(AtomicFileTest, TemporaryNameIsHiddenUniqueAndBesideTheTarget)
{
    const std::filesystem::path target = "/lib/groups/X.json";
    const auto a = AtomicFile::temporaryPath(target);
    const auto b = AtomicFile::temporaryPath(target);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), target.parent_path());
    const std::string name = a.filename().string();
    EXPECT_TRUE(name.starts_with(".X.json."));
    EXPECT_TRUE(name.ends_with(".tmp"));
    EXPECT_EQ(name.size(), std::string(".X.json.").size() + 36 + 4);
}

// A crash after the data is written but before the rename: the target keeps
// its old content whole, and the next sweep removes the leftover.
TEST(AtomicFileTest, CrashBetweenWriteAndRenameLeavesTheOldFile)
{
    TempDir dir;
    const auto target = dir / "settings.json";
    ASSERT_TRUE(AtomicFile::write("old", target));

    auto staged = AtomicFile::writeTemporary("new", target);
    ASSERT_TRUE(staged);
    // ... the process dies here.
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(readFile(*staged), "new");
    EXPECT_EQ(AtomicFile::sweepTemporaryFiles(dir.path()), 1);
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"settings.json"});
    EXPECT_EQ(readFile(target), "old");
}

TEST(AtomicFileTest, FailedRenameRemovesTheTemporaryFileAndKeepsTheTarget)
{
    TempDir dir;
    // A non-empty folder under the target's name cannot be replaced by a file
    // (this holds for root too, unlike permission bits).
    const auto target = dir / "group.json";
    writeFile(target / "inside", "keep");

    auto written = AtomicFile::write("bytes", target);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code(), StoreError::Code::renameFailed);
    EXPECT_TRUE(written.error().message().starts_with("rename failed: "));
    EXPECT_GT(written.error().message().size(), std::string("rename failed: ").size());
    EXPECT_EQ(written.error().file(), target);
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"group.json"});
    EXPECT_EQ(readFile(target / "inside"), "keep");
}

TEST(AtomicFileTest, FolderThatCannotBeMadeFailsBeforeWriting)
{
    TempDir dir;
    writeFile(dir / "blocker", "a file where a folder should be");
    auto written = AtomicFile::write("bytes", dir / "blocker/sub/x.json");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code(), StoreError::Code::folderFailed);
    EXPECT_EQ(readFile(dir / "blocker"), "a file where a folder should be");
}

TEST(AtomicFileTest, SweepDeletesOnlyHiddenNamesEndingInTmp)
{
    TempDir dir;
    writeFile(dir / ".settings.json.0D6B1B3C-1B52-4C5B-9C1E-3E1B6A3F0C11.tmp", "x");
    writeFile(dir / ".tmp", "x");
    writeFile(dir / "visible.tmp", "x");
    writeFile(dir / ".hidden", "x");
    writeFile(dir / "sub/.deeper.tmp", "x");
    EXPECT_EQ(AtomicFile::sweepTemporaryFiles(dir.path()), 2);
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"visible.tmp", ".hidden", "sub"}));
    EXPECT_TRUE(std::filesystem::exists(dir / "sub/.deeper.tmp"));
    EXPECT_EQ(AtomicFile::sweepTemporaryFiles(dir / "missing"), 0);
}

TEST(AtomicFileTest, RenameNoReplaceRefusesAnExistingTarget)
{
    TempDir dir;
    writeFile(dir / "from.json", "from");
    writeFile(dir / "to.json", "to");
    auto refused = AtomicFile::renameNoReplace(dir / "from.json", dir / "to.json");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code(), StoreError::Code::moveFailed);
    EXPECT_EQ(refused.error().errorNumber(), EEXIST);
    EXPECT_EQ(readFile(dir / "from.json"), "from");
    EXPECT_EQ(readFile(dir / "to.json"), "to");

    ASSERT_TRUE(AtomicFile::renameNoReplace(dir / "from.json", dir / "trash.json"));
    EXPECT_FALSE(std::filesystem::exists(dir / "from.json"));
    EXPECT_EQ(readFile(dir / "trash.json"), "from");

    // Folders move too (backup staging).
    writeFile(dir / "stage/file", "x");
    ASSERT_TRUE(AtomicFile::renameNoReplace(dir / "stage", dir / "done"));
    EXPECT_EQ(readFile(dir / "done/file"), "x");
    writeFile(dir / "stage2/file", "y");
    EXPECT_FALSE(AtomicFile::renameNoReplace(dir / "stage2", dir / "done"));
}

namespace {
std::filesystem::path s_exitFolder;

// Writes through AtomicFile, reads it back and leaves nothing behind.
[[noreturn]] void writeAtExit()
{
    const auto target = s_exitFolder / "group.json";
    const bool written = AtomicFile::write("{}", target).ok() && readFile(target) == "{}";
    std::filesystem::remove_all(s_exitFolder);
    ::_exit(written ? 0 : 2);
}
} // namespace

// The last save runs from an exit handler (the X connection broke and Qt
// called exit): by then libraries that clean up at exit, OpenSSL among
// them, may have torn down their state. The write must not need it.
TEST(AtomicFileTest, AWriteFromAnExitHandlerAfterLibrariesCleanedUpLands)
{
    // A fresh process: OpenSSL not yet started when the handler is set.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string folder = (std::filesystem::path(::testing::TempDir()) / "typlark-exit-XXXXXX").string();
            s_exitFolder = ::mkdtemp(folder.data()) ? folder : std::string();
            std::atexit(writeAtExit);
            // OpenSSL's first use registers its clean-up, which then runs first.
            (void)sha256Hex("start");
            std::exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}
