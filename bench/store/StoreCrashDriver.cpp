// SPDX-License-Identifier: GPL-3.0-or-later
// The worker of scripts/store-kill-loop.sh: saves or restores a library in
// a loop until it is killed, and checks a library after a kill. Run by hand,
// never by CI.
//
//   store_crash_driver prepare-save ROOT
//   store_crash_driver save ROOT ACKS      add a snippet and flush, for ever;
//                                          each flushed number goes to ACKS
//   store_crash_driver check-save ROOT ACKS
//   store_crash_driver prepare-restore ROOT
//   store_crash_driver restore ROOT        restore the two reference backups
//                                          in turn, for ever
//   store_crash_driver check-restore ROOT
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "core/BackupManager.h"
#include "core/ManualScheduler.h"
#include "core/SnippetStore.h"

using namespace typlark::core;
namespace fs = std::filesystem;

namespace {

struct Library {
    // Members are built in declaration order, so the clock exists before the scheduler and the
    // store take it; its time is set only in the body, after the store has been constructed.
    explicit Library(const fs::path& root)
        : scheduler(clock)
        , store(StoreLayout(root), std::chrono::milliseconds(500), scheduler, clock)
    {
        clock.set(currentDate());
    }
    ManualClock clock;
    ManualScheduler scheduler;
    SnippetStore store;
};

// "k<n>": built by appending, which GCC 12 does not misread as an
// overlapping copy (it does for "k" + std::to_string(n)).
std::string key(long n)
{
    // The key is "k" followed by the decimal number, so 42 gives "k42".
    std::string text(1, 'k');
    text += std::to_string(n);
    return text;
}

// Prints the reason to stderr and returns 1, so callers can return it directly as the exit status.
int fail(const std::string& why)
{
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
}

Snippet snippet(const std::string& abbreviation)
{
    Snippet s;
    s.id = Uuid::random();
    s.abbreviation = abbreviation;
    s.content = "content of " + abbreviation;
    s.createdAt = currentDate();
    s.modifiedAt = s.createdAt;
    return s;
}

// Creates three groups, each holding one snippet named after it. The prefix "A " gives "A Work",
// "A Home" and "A Code", the sets checkRestore compares against.
void seed(SnippetStore& store, const std::string& prefix)
{
    for (const char* name : {"Work", "Home", "Code"}) {
        SnippetGroup group = store.newGroup(prefix + name);
        store.add(snippet(prefix + name + "-first"), group.id);
    }
}

// A set makes the comparison in checkRestore ignore group order.
std::set<std::string> groupNames(const SnippetStore& store)
{
    std::set<std::string> names;
    for (const auto& group : store.groups()) {
        names.insert(group.name);
    }
    return names;
}

int save(const fs::path& root, const fs::path& acks)
{
    Library lib(root);
    if (auto loaded = lib.store.load(); !loaded) {
        return fail(loaded.error().message());
    }
    if (lib.store.groups().empty()) {
        return fail("run prepare-save first");
    }
    // The file is opened for appending, so numbers acknowledged by runs killed earlier are kept
    // for check-save.
    const int ack = ::open(acks.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // n starts at the steady clock's tick count and then rises by one per save, so the loop ends
    // only on a failure or a kill.
    for (long n = std::chrono::steady_clock::now().time_since_epoch().count();; ++n) {
        const auto& groups = lib.store.groups();
        // The snippet goes to group n % 3 and the extra update to group (n + 1) % 3: n = 10 adds
        // to group 1 and rewrites group 2.
        const Uuid target = groups[static_cast<std::size_t>(n) % groups.size()].id;
        lib.store.add(snippet(key(n)), target);
        // Rewrite another group as well (update stamps it), so most saves
        // replace two files.
        lib.store.update(groups[static_cast<std::size_t>(n + 1) % groups.size()]);
        // A failed flush writes no acknowledgement, so only numbers whose flush returned true can
        // be counted as lost later.
        if (!lib.store.flush()) {
            continue;
        }
        const std::string line = key(n) + "\n";
        // The number is written and fdatasync'd only after flush returned true, so every line in
        // ACKS names a snippet that was reported saved before any kill.
        if (::write(ack, line.data(), line.size()) != static_cast<ssize_t>(line.size()) || ::fdatasync(ack) != 0) {
            return fail("could not write the acknowledgement");
        }
    }
}

int prepareSave(const fs::path& root)
{
    Library lib(root);
    if (!lib.store.load()) {
        return fail("load failed");
    }
    // The empty prefix gives groups named Work, Home and Code.
    seed(lib.store, "");
    return lib.store.flush() ? 0 : fail("seed failed");
}

int checkSave(const fs::path& root, const fs::path& acks)
{
    Library lib(root);
    if (auto loaded = lib.store.load(); !loaded) {
        return fail("load failed: " + loaded.error().message());
    }
    // A group file that failed to load counts as a failure even when load as a whole succeeded.
    if (!lib.store.loadErrors().empty()) {
        return fail("load error: " + lib.store.loadErrors().front().error.message());
    }
    // save only adds snippets to the three seeded groups, so any other group count means the
    // library changed shape.
    if (lib.store.groups().size() != 3) {
        return fail("expected 3 groups, found " + std::to_string(lib.store.groups().size()));
    }
    std::set<std::string> present;
    for (const auto& s : lib.store.allSnippets()) {
        present.insert(s.abbreviation);
    }
    std::ifstream in(acks);
    std::string line;
    int lost = 0;
    int acknowledged = 0;
    // Each line is one acknowledged key. A key flushed but killed before its acknowledgement is
    // allowed to be present without being counted.
    while (std::getline(in, line)) {
        ++acknowledged;
        if (!present.contains(line)) {
            ++lost;
            std::fprintf(stderr, "lost acknowledged snippet %s\n", line.c_str());
        }
    }
    std::printf("%d acknowledged, %d lost\n", acknowledged, lost);
    // The exit status is 0 only when no acknowledged snippet is missing.
    return lost == 0 ? 0 : 1;
}

int prepareRestore(const fs::path& root)
{
    BackupManager backups{StoreLayout(root)};
    // Each pass opens a new store, replaces the library with three groups for that letter, flushes
    // it and snapshots it. Afterwards the live library is B.
    for (const char* which : {"A", "B"}) {
        Library lib(root);
        if (!lib.store.load()) {
            return fail("load failed");
        }
        const auto existing = lib.store.groups(); // a copy: removing changes the list
        for (const auto& group : existing) {
            lib.store.removeGroup(group.id);
        }
        seed(lib.store, std::string(which) + " ");
        if (!lib.store.flush()) {
            return fail("seed failed");
        }
        // The reason "reference A" or "reference B" is how restore and its clean-up tell these two
        // backups from the ones that restoring creates.
        if (!backups.snapshot(std::string("reference ") + which, "stress")) {
            return fail("snapshot failed");
        }
    }
    return 0;
}

int restore(const fs::path& root)
{
    BackupManager backups{StoreLayout(root)};
    std::vector<BackupManager::Backup> references;
    // Backups that are not references are deleted before the loop starts.
    for (const auto& backup : backups.backups()) {
        if (backup.reason.starts_with("reference ")) {
            references.push_back(backup);
        } else {
            std::error_code ec;
            fs::remove_all(backup.directory, ec); // keep the folder small between runs
        }
    }
    // Exactly two reference backups are required; a missing one, or one left from an earlier
    // prepare, stops the run.
    if (references.size() != 2) {
        return fail("run prepare-restore first");
    }
    Library lib(root);
    if (auto loaded = lib.store.load(); !loaded) {
        return fail(loaded.error().message());
    }
    for (std::size_t n = 0;; ++n) {
        // n % 2 alternates between the two references, in the order backups() listed them: n = 0
        // restores the first and n = 1 the second.
        if (auto restored = backups.restore(references[n % 2], "stress"); !restored) {
            return fail(restored.error().message());
        }
        // Reloading after each restore makes the store read the files the restore just put in
        // place.
        if (auto loaded = lib.store.load(); !loaded) {
            return fail(loaded.error().message());
        }
        // The before-restore backups pile up; the stress is the swap.
        for (const auto& backup : backups.backups()) {
            if (!backup.reason.starts_with("reference ")) {
                std::error_code ec;
                fs::remove_all(backup.directory, ec);
            }
        }
    }
}

int checkRestore(const fs::path& root)
{
    Library lib(root);
    if (auto loaded = lib.store.load(); !loaded) {
        return fail("load failed: " + loaded.error().message());
    }
    const auto names = groupNames(lib.store);
    const std::set<std::string> a{"A Work", "A Home", "A Code"};
    const std::set<std::string> b{"B Work", "B Home", "B Code"};
    // The group names must equal one reference set exactly, so a library mixing A and B groups
    // fails.
    if (names != a && names != b) {
        std::string found;
        for (const auto& name : names) {
            found += "[" + name + "] ";
        }
        return fail("the library is neither reference: " + (found.empty() ? "empty" : found));
    }
    // Any entry in the root whose name contains ".restore-" is reported as left behind and fails
    // the check.
    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".restore-") != std::string::npos) {
            return fail("left behind: " + name);
        }
    }
    std::printf("library is %s\n", names == a ? "A" : "B");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Every mode needs ROOT, and save and check-save also need ACKS; argc is checked before
    // argv[3] is read.
    if (argc < 3) {
        return fail(
            "usage: store_crash_driver prepare-save|save|check-save|prepare-restore|restore|check-restore ROOT [ACKS]");
    }
    const std::string mode = argv[1];
    const fs::path root = argv[2];
    if ((mode == "save" || mode == "check-save") && argc < 4) {
        return fail("this mode needs the acknowledgement file");
    }
    if (mode == "save") {
        return save(root, argv[3]);
    }
    if (mode == "prepare-save") {
        return prepareSave(root);
    }
    if (mode == "check-save") {
        return checkSave(root, argv[3]);
    }
    if (mode == "prepare-restore") {
        return prepareRestore(root);
    }
    if (mode == "restore") {
        return restore(root);
    }
    if (mode == "check-restore") {
        return checkRestore(root);
    }
    // Any mode not matched above ends with status 1.
    return fail("unknown mode " + mode);
}
