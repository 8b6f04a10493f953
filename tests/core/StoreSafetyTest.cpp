// SPDX-License-Identifier: GPL-3.0-or-later
// The store against what users and other programs do to a library folder:
// group files under other names, links, pipes and devices, a second writer
// and outside edits.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <limits>

#include "StoreFixture.h"
#include "core/Document.h"
#include "core/LibraryLock.h"
#include "core/Schema.h"

using namespace typlark::core;
using namespace typlark::test;
namespace fs = std::filesystem;

namespace {

// Encodes a group in the current schema, the form the store reads, so tests can plant group files
// by hand under any name.
std::string groupJson(const SnippetGroup& group)
{
    return Document<SnippetGroup>(Schema::current, group).encode();
}

// Gives nothing when the file cannot be read as a group file.
std::optional<SnippetGroup> groupIn(const fs::path& file)
{
    auto document = Schema::read<SnippetGroup>(file, Schema::FileKind::group);
    if (!document) {
        return std::nullopt;
    }
    return document->payload;
}

} // namespace

class StoreSafety : public StoreTest {
protected:
    fs::path groups() const { return layout().groupsDirectory(); }
};

TEST_F(StoreSafety, AGroupIsSavedToAndRemovedFromTheFileItCameFrom)
{
    // Both groups get fresh ids from makeGroup; each scenario below plants its own files.
    const auto work = makeGroup("Work", 1);
    const auto home = makeGroup("Home", 2);

    // A copy made in the file browser: after the group is deleted it must
    // not come back from the copy.
    {
        SCOPED_TRACE("a copy under another name");
        // The same group is planted twice, once under its id and once under a copy's name;
        // removing the group must move both files to the trash.
        writeFile(groups() / (work.id.toString() + ".json"), groupJson(work));
        writeFile(groups() / "Work (copy).json", groupJson(work));
        ASSERT_TRUE(store().load());
        store().removeGroup(work.id);
        ASSERT_TRUE(store().flush());
        EXPECT_TRUE(entries(groups()).empty());
        ASSERT_TRUE(reopen().load());
        EXPECT_TRUE(store().groups().empty());
        EXPECT_EQ(entries(layout().trashDirectory()).size(), 2u) << "both files are in the trash";
    }
    // The folders are cleared between scenarios, and each later one starts with reopen(), so its
    // store reloads only what that scenario planted.
    fs::remove_all(groups());
    fs::remove_all(layout().trashDirectory());

    // The group lives in a file named after it; the file of its id holds
    // something unreadable, which an edit must not overwrite.
    {
        SCOPED_TRACE("an unreadable file under the group's id");
        writeFile(groups() / "Work.json", groupJson(work));
        // The id-named file cannot be parsed, so the group loads from Work.json; a rename must
        // write back to Work.json and leave the broken file byte for byte as it was.
        writeFile(groups() / (work.id.toString() + ".json"), "{ half written");
        ASSERT_TRUE(reopen().load());
        ASSERT_EQ(store().groups().size(), 1u);
        store().rename(work.id, "Work 2");
        ASSERT_TRUE(store().flush());
        EXPECT_EQ(readFile(groups() / (work.id.toString() + ".json")), "{ half written");
        EXPECT_EQ(groupIn(groups() / "Work.json")->name, "Work 2");
        EXPECT_EQ(store().fileOf(work.id), groups() / "Work.json");
    }
    fs::remove_all(groups());

    // Two files with each other's names: an edit of one group must not
    // write over the other.
    {
        SCOPED_TRACE("swapped names");
        // Each file holds the other group, so each group must be saved to the file it was loaded
        // from: renaming Work rewrites the file named after Home's id.
        writeFile(groups() / (work.id.toString() + ".json"), groupJson(home));
        writeFile(groups() / (home.id.toString() + ".json"), groupJson(work));
        ASSERT_TRUE(reopen().load());
        store().rename(work.id, "Work 3");
        ASSERT_TRUE(store().flush());
        EXPECT_EQ(groupIn(groups() / (work.id.toString() + ".json"))->name, "Home");
        EXPECT_EQ(groupIn(groups() / (home.id.toString() + ".json"))->name, "Work 3");
        ASSERT_TRUE(reopen().load());
        // After the reload both files still hold distinct groups, so two groups load.
        EXPECT_EQ(store().orderedGroups().size(), 2u);
    }
    fs::remove_all(groups());

    // A new group whose id-named file is already taken by something else.
    {
        SCOPED_TRACE("a new group meets a file of its name");
        ASSERT_TRUE(reopen().load());
        // The file is planted after the load and before the add, so the name is found taken only
        // at write time, and fileOf then points at another file that holds Home.
        writeFile(groups() / (home.id.toString() + ".json"), "not mine");
        store().add(home);
        ASSERT_TRUE(store().flush());
        EXPECT_EQ(readFile(groups() / (home.id.toString() + ".json")), "not mine");
        const auto file = store().fileOf(home.id);
        ASSERT_TRUE(file);
        EXPECT_EQ(groupIn(*file)->name, "Home");
    }
}

TEST_F(StoreSafety, ALinkedGroupFileStaysALink)
{
    TempDir synced;
    const auto work = makeGroup("Work", 1);
    writeFile(synced / "work.json", groupJson(work));
    fs::create_directories(groups());
    const auto link = groups() / (work.id.toString() + ".json");
    // The group file is a link into another folder, as a synced file might be.
    fs::create_symlink(synced / "work.json", link);

    ASSERT_TRUE(store().load());
    store().rename(work.id, "Work (synced)");
    ASSERT_TRUE(store().flush());
    // The save goes through the link to its target instead of replacing the link with a regular
    // file.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(groupIn(synced / "work.json")->name, "Work (synced)");
}

TEST_F(StoreSafety, PipesDevicesAndHugeFilesAreLoadErrorsNotHangs)
{
    const auto work = makeGroup("Work", 1);
    writeFile(groups() / (work.id.toString() + ".json"), groupJson(work));
    // Opening a FIFO for reading blocks until a writer appears, and /dev/zero never ends, so
    // loading must check a file's type before reading it.
    ASSERT_EQ(::mkfifo((groups() / "pipe.json").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", groups() / "zero.json");
    fs::create_directory(groups() / "folder.json");
    {
        std::ofstream huge(groups() / "huge.json");
    }
    // One byte past the read limit; the extended part is a hole in the file.
    fs::resize_file(groups() / "huge.json", AtomicFile::readLimit + 1); // sparse: no disk used

    ASSERT_TRUE(store().load());
    ASSERT_EQ(store().groups().size(), 1u);
    std::map<std::string, StoreError::Code> errors;
    // The errors are keyed by file name, so the check does not depend on the order of loadErrors.
    for (const auto& e : store().loadErrors()) {
        errors[e.file.filename().string()] = e.error.code();
    }
    EXPECT_EQ(errors,
              (std::map<std::string, StoreError::Code>{{"folder.json", StoreError::Code::notRegularFile},
                                                       {"huge.json", StoreError::Code::tooLarge},
                                                       {"pipe.json", StoreError::Code::notRegularFile},
                                                       {"zero.json", StoreError::Code::notRegularFile}}));
    // The message holds no '/', so no full path appears in it.
    EXPECT_EQ(store().loadErrors().front().error.message().find("/"), std::string::npos);
}

TEST_F(StoreSafety, SettingsThatAreAPipeOrADeviceStartOnDefaultsAndAreLeftAsTheyAre)
{
    // For each kind the store must load without blocking, report one error, fall back to default
    // settings and, after a flush, leave the pipe or link in place.
    for (const std::string kind : {"pipe", "link to /dev/zero"}) {
        SCOPED_TRACE(kind);
        const auto settings = layout().settingsFile();
        fs::remove(settings);
        if (kind == "pipe") {
            ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
        } else {
            fs::create_symlink("/dev/zero", settings);
        }
        auto& s = reopen();
        ASSERT_TRUE(s.load());
        ASSERT_EQ(s.loadErrors().size(), 1u);
        EXPECT_EQ(s.loadErrors()[0].error.code(), StoreError::Code::notRegularFile);
        EXPECT_EQ(s.loadErrors()[0].error.message(), "settings.json is not a regular file; it was not loaded.");
        EXPECT_TRUE(s.settingsUnreadable());
        EXPECT_EQ(s.settings().globalPrefix, Settings().globalPrefix);
        // Adding a group gives the flush something to write.
        s.newGroup("Work");
        ASSERT_TRUE(s.flush());
        const auto status = fs::symlink_status(settings);
        EXPECT_EQ(status.type(), kind == "pipe" ? fs::file_type::fifo : fs::file_type::symlink);
    }
}

TEST_F(StoreSafety, OneStorePerLibraryFolderHoweverItIsSpelled)
{
    ASSERT_TRUE(store().load());
    store().newGroup("Mine");
    TempDir elsewhere;
    const auto linked = elsewhere / "library";
    fs::create_directory_symlink(dir.path(), linked);

    // A trailing slash, a link from another folder, and a path through groups/.. all name the same
    // folder, so the lock must match the folder itself, not its spelling.
    for (const fs::path& spelling : {fs::path(dir.path().string() + "/"), linked, dir.path() / "groups" / ".."}) {
        SCOPED_TRACE(spelling.string());
        SnippetStore second(StoreLayout(spelling), 500ms, scheduler, clock);
        const auto loaded = second.load();
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().code(), StoreError::Code::libraryInUse);
        // The message names the process holding the lock, here this test process.
        EXPECT_NE(loaded.error().message().find("(process " + std::to_string(::getpid()) + ")"), std::string::npos)
            << loaded.error().message();
        // A store whose load failed still takes edits in memory, but its flush must fail.
        second.newGroup("Theirs");
        EXPECT_FALSE(second.flush()) << "a store without the lock writes nothing";
    }
    EXPECT_EQ(LibraryLock::holder(linked), ::getpid());

    // Another process meets the same lock.
    const pid_t child = ::fork();
    if (child == 0) {
        _exit(LibraryLock::acquire(linked) ? 0 : 7);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 7);

    // The first store is unaffected by the refused attempts: it writes its single group.
    ASSERT_TRUE(store().flush());
    EXPECT_EQ(entries(groups()).size(), 1u);
    closeStore();
    // Closing the store frees the lock, so a store opened through the link can then load.
    EXPECT_FALSE(LibraryLock::holder(linked));
    SnippetStore after(StoreLayout(linked), 500ms, scheduler, clock);
    ASSERT_TRUE(after.load());
    EXPECT_EQ(after.groups().size(), 1u);
}

TEST_F(StoreSafety, AnOutsideEditIsSetAsideNotOverwritten)
{
    ASSERT_TRUE(store().load());
    const auto work = store().newGroup("Work");
    ASSERT_TRUE(store().flush());
    const auto file = *store().fileOf(work.id);

    // Another program rewrites the file, then the user edits in Typlark.
    SnippetGroup theirs = work;
    theirs.name = "Work (edited in a text editor)";
    const std::string outside = groupJson(theirs);
    // The file is rewritten behind the store's back, as another program would do, before the store
    // saves its own change.
    ASSERT_TRUE(AtomicFile::write(outside, file));
    store().rename(work.id, "Work (edited in Typlark)");
    ASSERT_TRUE(store().flush());

    EXPECT_EQ(groupIn(file)->name, "Work (edited in Typlark)");
    ASSERT_EQ(store().outsideChanges().size(), 1u);
    const auto& change = store().outsideChanges()[0];
    EXPECT_EQ(change.file, file);
    // The set-aside copy holds the outside version byte for byte, while the file itself holds the
    // store's change.
    EXPECT_EQ(readFile(change.setAside), outside);
    EXPECT_EQ(change.message(),
              file.filename().string() + " was changed outside Typlark; that version was kept as "
                  + change.setAside.filename().string() + " before your change was saved.");

    // The store's own writes are not outside changes.
    store().rename(work.id, "Work again");
    // The store's own earlier save is not taken for an outside edit, so the count stays at one.
    ASSERT_TRUE(store().flush());
    EXPECT_EQ(store().outsideChanges().size(), 1u);
    ASSERT_TRUE(reopen().load());
    // The set-aside file is neither loaded as a group nor reported as a load error.
    EXPECT_EQ(store().groups().size(), 1u) << "the set-aside copy is not loaded as a second group";
    EXPECT_TRUE(store().loadErrors().empty());
}

TEST_F(StoreSafety, TheLargestOrderDoesNotOverflow)
{
    ASSERT_TRUE(store().load());
    // A group already sits at the largest order, so the order for a new group, one past the
    // largest, cannot be formed; it must stay at the maximum instead of wrapping to a negative
    // value.
    store().add(makeGroup("Last", std::numeric_limits<std::int64_t>::max()));
    store().add(makeGroup("Next", 0));
    const auto created = store().newGroup("New");
    EXPECT_EQ(store().orderedGroups().back().order, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(created.order, std::numeric_limits<std::int64_t>::max());
}
