// SPDX-License-Identifier: GPL-3.0-or-later
#include "BackupManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <set>

#include <nlohmann/json.hpp>

#include "AtomicFile.h"
#include "JSONCoding.h"
#include "JSONRead.h"
#include "Schema.h"
#include "Uuid.h"

namespace typlark::core {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr const char* kManifest = "manifest.json";

bool present(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

std::string systemReason(int errorNumber)
{
    return std::generic_category().message(errorNumber);
}

std::error_code systemError(int errorNumber)
{
    return {errorNumber, std::generic_category()};
}

std::error_code closeChecked(int fd)
{
    return ::close(fd) != 0 ? systemError(errno) : std::error_code{};
}

std::error_code copyFile(const fs::path& from, const fs::path& to, const struct stat& st)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (in < 0) {
        return systemError(errno);
    }
    // Copies are the user's alone, whatever the original allowed others.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0700);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return systemError(error);
    }
    std::error_code failure;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            failure = systemError(errno);
            break;
        }
        if (n == 0) {
            break;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) {
                continue;
            }
            if (w < 0) {
                failure = systemError(errno);
                break;
            }
            done += w;
        }
        if (failure) {
            break;
        }
    }
    ::close(in);
    // The copy must be on disk before anything relies on it (a restore
    // removes the old library once the copy is in place).
    if (!failure && ::fdatasync(out) != 0) {
        failure = systemError(errno);
    }
    if (!failure) {
        // Version dates are the files' modification times.
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
    }
    if (const auto closed = closeChecked(out); !failure && closed) {
        failure = closed;
    }
    return failure;
}

// `ancestors` holds the folders being copied above this one, by device and
// inode, so a link back up the tree cannot recurse for ever.
std::error_code copyTreeFrom(const fs::path& from, const fs::path& to, std::set<std::pair<dev_t, ino_t>>& ancestors)
{
    struct stat st { };
    if (::stat(from.c_str(), &st) != 0) {
        // A dangling link copies as nothing, as a link to nothing holds nothing.
        return errno == ENOENT ? std::error_code{} : systemError(errno);
    }
    if (S_ISREG(st.st_mode)) {
        return copyFile(from, to, st);
    }
    if (!S_ISDIR(st.st_mode)) {
        return {}; // pipes, devices and sockets are no library data
    }
    if (!ancestors.insert({st.st_dev, st.st_ino}).second) {
        return {};
    }
    if (::mkdir(to.c_str(), 0700) != 0) {
        return systemError(errno);
    }
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(from.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") {
                names.emplace_back(name);
            }
        }
        ::closedir(dir);
    } else {
        return systemError(errno);
    }
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        if (const auto failed = copyTreeFrom(from / name, to / name, ancestors)) {
            return failed;
        }
    }
    ancestors.erase({st.st_dev, st.st_ino});
    ::chmod(to.c_str(), st.st_mode & 0700);
    AtomicFile::syncFolder(to);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, to.c_str(), times, 0);
    return {};
}

// The path a link finally names, for folders and files alike.
fs::path resolved(const fs::path& path)
{
    return AtomicFile::writeTarget(path);
}

std::tm localParts(Date date)
{
    const std::time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::floor<std::chrono::seconds>(date).time_since_epoch())
                                    .count();
    std::tm parts{};
    ::localtime_r(&seconds, &parts);
    return parts;
}

bool sameLocalDay(Date a, Date b)
{
    const std::tm x = localParts(a);
    const std::tm y = localParts(b);
    return x.tm_year == y.tm_year && x.tm_mon == y.tm_mon && x.tm_mday == y.tm_mday;
}

std::optional<int> decimal(std::string_view text)
{
    if (text.empty() || text.size() > 9) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::string BackupError::message() const
{
    const std::string backup = m_backupName.empty() ? "The backup" : "The backup " + m_backupName;
    switch (m_code) {
    case Code::snapshotFailed:
        return "The backup could not be made: " + m_reason + ". Your library is unchanged.";
    case Code::backupMissing:
        return backup + " could not be restored: it is no longer there. Your library is unchanged.";
    case Code::restoreFailed:
        return backup + " could not be restored: " + m_reason + ". Your library is unchanged.";
    case Code::restoreIncomplete:
        return backup + " could not be restored: " + m_reason
            + ". Your library could not be put back as it was; the backup " + m_safetyName
            + " holds it as it was before the restore.";
    }
    return m_reason;
}

BackupManager::BackupManager(StoreLayout layout_)
    : layout(std::move(layout_))
    , now([] { return currentDate(); })
    , move([](const fs::path& from, const fs::path& to) { return AtomicFile::renameNoReplace(from, to); })
    , copy(copyTree)
{
}

std::error_code BackupManager::copyTree(const fs::path& from, const fs::path& to)
{
    std::set<std::pair<dev_t, ino_t>> ancestors;
    auto failed = copyTreeFrom(from, to, ancestors);
    if (!failed) {
        AtomicFile::syncFolder(to.parent_path());
    }
    return failed;
}

std::int64_t BackupManager::countFiles(const fs::path& path)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0) {
        return 0;
    }
    if (S_ISREG(st.st_mode)) {
        return 1;
    }
    if (!S_ISDIR(st.st_mode)) {
        return 0;
    }
    std::int64_t count = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::follow_directory_symlink, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it.depth() > 32) {
            it.disable_recursion_pending();
        }
        std::error_code typeError;
        if (it->is_regular_file(typeError)) {
            ++count;
        }
    }
    return count;
}

std::string BackupManager::directoryName(Date date)
{
    const std::tm parts = localParts(date);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d-%02d%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min);
    return buffer;
}

std::optional<Date> BackupManager::dateFromDirectoryName(std::string_view name)
{
    if (name.size() < 15) {
        return std::nullopt;
    }
    const std::string_view head = name.substr(0, 15);
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= head.size()) {
        std::size_t end = head.find('-', start);
        if (end == std::string_view::npos) {
            end = head.size();
        }
        if (end > start) {
            pieces.push_back(head.substr(start, end - start));
        }
        start = end + 1;
    }
    if (pieces.size() != 4 || pieces[3].size() != 4) {
        return std::nullopt;
    }
    const auto year = decimal(pieces[0]);
    const auto month = decimal(pieces[1]);
    const auto day = decimal(pieces[2]);
    const auto hour = decimal(pieces[3].substr(0, 2));
    const auto minute = decimal(pieces[3].substr(2, 2));
    if (!year || !month || !day || !hour || !minute || *month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23
        || *minute > 59) {
        return std::nullopt;
    }
    std::tm parts{};
    parts.tm_year = *year - 1900;
    parts.tm_mon = *month - 1;
    parts.tm_mday = *day;
    parts.tm_hour = *hour;
    parts.tm_min = *minute;
    parts.tm_isdst = -1;
    const std::time_t seconds = ::mktime(&parts);
    if (seconds == static_cast<std::time_t>(-1)) {
        return std::nullopt;
    }
    return Date{} + std::chrono::duration_cast<Date::duration>(std::chrono::seconds(seconds));
}

std::string BackupManager::encodeManifest(const Manifest& manifest)
{
    json object = {
        {"createdAt", iso8601(manifest.createdAt)},
        {"reason", manifest.reason},
        {"appVersion", manifest.appVersion},
    };
    if (manifest.fileCounts) {
        object["fileCounts"] = *manifest.fileCounts;
    }
    return JSONCoding::encode(object);
}

std::optional<BackupManager::Manifest> BackupManager::decodeManifest(std::string_view bytes)
{
    namespace jr = jsonread;
    const json value = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    auto manifest = jr::decoding<Manifest>([&] {
        const json& object = jr::object(value);
        return Manifest{jr::required(object, "createdAt", jr::date), jr::required(object, "reason", jr::string),
                        jr::required(object, "appVersion", jr::string), std::nullopt};
    });
    if (!manifest) {
        return std::nullopt;
    }
    Manifest result = std::move(manifest).value();
    // Optional: read what is well formed, ignore the rest.
    if (value.is_object()) {
        if (const auto counts = value.find("fileCounts"); counts != value.end() && counts->is_object()) {
            std::map<std::string, std::int64_t> read;
            for (const auto& [item, count] : counts->items()) {
                if (count.is_number_integer() && count.get<std::int64_t>() >= 0) {
                    read[item] = count.get<std::int64_t>();
                }
            }
            result.fileCounts = std::move(read);
        }
    }
    return result;
}

Result<BackupManager::Backup, BackupError> BackupManager::snapshot(const std::string& reason,
                                                                   const std::string& appVersion) const
{
    const Date instant = now();
    const fs::path folder = layout.backupsDirectory();
    auto fail = [](std::string why) { return BackupError(BackupError::Code::snapshotFailed, std::move(why)); };

    if (auto made = AtomicFile::createFolder(folder); !made) {
        return fail("could not create the backups folder: " + systemReason(made.error().errorNumber()));
    }
    // A snapshot cut short (a crash, a full disk) leaves its hidden staging
    // copy, the size of the library; no other snapshot runs meanwhile (the
    // library is locked to one process), so every one left is stale.
    {
        std::error_code listError;
        std::vector<fs::path> stale;
        for (auto it = fs::directory_iterator(folder, listError); !listError && it != fs::directory_iterator();
             it.increment(listError)) {
            const std::string entry = it->path().filename().string();
            if (entry.starts_with('.') && entry.ends_with(".staging")) {
                stale.push_back(it->path());
            }
        }
        for (const auto& path : stale) {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    }
    const std::string base = directoryName(instant);
    auto freeName = [&](int from) {
        for (int n = from;; ++n) {
            std::string name = n == 1 ? base : base + "-" + std::to_string(n);
            if (!present(folder / name)) {
                return std::make_pair(n, name);
            }
        }
    };
    auto [number, name] = freeName(1);

    const fs::path staging = folder / ("." + name + ".staging");
    std::error_code ec;
    fs::remove_all(staging, ec);
    if (auto made = AtomicFile::createFolder(staging); !made) {
        return fail("could not create " + staging.filename().string() + ": "
                    + systemReason(made.error().errorNumber()));
    }
    // A half-made copy is of no use to anyone; do not leave it filling the disk.
    auto failStaged = [&](std::string why) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        return fail(std::move(why));
    };
    std::map<std::string, std::int64_t> counts;
    for (const auto& [itemName, live] : layout.backedUpItems()) {
        if (!present(live)) {
            continue;
        }
        if (const std::error_code copied = copy(live, staging / itemName)) {
            return failStaged("could not copy " + itemName + ": " + copied.message());
        }
        counts[itemName] = countFiles(staging / itemName);
    }
    if (auto written = AtomicFile::write(encodeManifest({instant, reason, appVersion, counts}), staging / kManifest);
        !written) {
        return failStaged("could not write the manifest: " + systemReason(written.error().errorNumber()));
    }
    // The move never replaces: if another snapshot took the name meanwhile,
    // take the next free one.
    for (int attempt = 0;; ++attempt) {
        auto moved = move(staging, folder / name);
        if (moved) {
            break;
        }
        if (moved.error().errorNumber() != EEXIST && moved.error().errorNumber() != ENOTEMPTY) {
            return failStaged("could not move the backup into place: " + systemReason(moved.error().errorNumber()));
        }
        if (attempt >= 100) {
            return failStaged("could not find a free name for the backup");
        }
        std::tie(number, name) = freeName(number + 1);
    }
    return Backup{folder / name, instant, reason};
}

namespace {

// Re-dates every backup dated after `at` (its clock was ahead) to `at`, in
// its manifest; returns those it re-dated.
std::vector<fs::path> redateFutureBackups(const std::vector<BackupManager::Backup>& all, Date at)
{
    std::vector<fs::path> redated;
    for (const auto& backup : all) {
        if (backup.createdAt <= at) {
            continue;
        }
        BackupManager::Manifest manifest{at, backup.reason, "", std::nullopt};
        if (const auto bytes = Schema::readBytes(backup.directory / kManifest)) {
            if (auto read = BackupManager::decodeManifest(*bytes)) {
                manifest = std::move(*read);
                manifest.createdAt = at;
            }
        } else if (present(backup.directory / kManifest)) {
            // A pipe, a device or a link to one: a write would land on
            // whatever it leads to.
            continue;
        }
        if (AtomicFile::write(BackupManager::encodeManifest(manifest), backup.directory / kManifest)) {
            redated.push_back(backup.directory);
        }
    }
    return redated;
}

} // namespace

Result<std::optional<BackupManager::Backup>, BackupError>
BackupManager::snapshotIfNeeded(const std::string& appVersion) const
{
    const Date today = now();
    redateFutureBackups(backups(), today);
    for (const auto& backup : backups()) {
        if (sameLocalDay(backup.createdAt, today)) {
            return std::optional<Backup>{};
        }
    }
    auto taken = snapshot("daily", appVersion);
    if (!taken) {
        return taken.error();
    }
    return std::optional<Backup>{std::move(taken).value()};
}

std::vector<BackupManager::Backup> BackupManager::backups() const
{
    std::vector<Backup> out;
    std::error_code ec;
    fs::directory_iterator it(layout.backupsDirectory(), ec);
    if (ec) {
        return out;
    }
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            break;
        }
        const std::string name = it->path().filename().string();
        if (name.starts_with('.')) {
            continue;
        }
        const auto named = dateFromDirectoryName(name);
        if (!named) {
            continue;
        }
        std::optional<Manifest> manifest;
        if (const auto bytes = Schema::readBytes(it->path() / kManifest)) {
            manifest = decodeManifest(*bytes);
        }
        out.push_back(Backup{it->path(), manifest ? manifest->createdAt : *named, manifest ? manifest->reason : ""});
    }
    // Directory order is arbitrary; order by name first so equal dates keep a
    // stable, readable order.
    std::sort(out.begin(), out.end(), [](const Backup& a, const Backup& b) { return a.name() < b.name(); });
    std::stable_sort(out.begin(), out.end(),
                     [](const Backup& a, const Backup& b) { return a.createdAt > b.createdAt; });
    return out;
}

std::vector<BackupManager::Backup> BackupManager::sweep() const
{
    const Date at = now();
    const Date cutoff = at - std::chrono::duration_cast<Date::duration>(std::chrono::hours(24) * retentionDays);
    // Dated in the future: made with a clock that was ahead. Such a backup
    // counts as made now from here on, but it is no proof that time has
    // passed, so it does not count towards the backups that let older ones go.
    const auto redated = redateFutureBackups(backups(), at);
    const auto all = backups();
    std::vector<Backup> deleted;
    std::size_t saneWithin = 0; // newer backups, within the retention, made with a sane clock
    for (const auto& backup : all) {
        const bool sane = std::find(redated.begin(), redated.end(), backup.directory) == redated.end();
        if (backup.createdAt >= cutoff) {
            saneWithin += sane ? 1 : 0;
            continue;
        }
        // Old enough, but only dropped once enough sane backups replace it:
        // a clock far ahead would otherwise make every real backup look old.
        if (saneWithin < keepAtLeast) {
            continue;
        }
        std::error_code ec;
        fs::remove_all(backup.directory, ec);
        if (!ec) {
            deleted.push_back(backup);
        }
    }
    return deleted;
}

namespace {

// One item a restore swaps, with where it lives while swapping. The staged
// and previous copies sit beside the live one (after links), on its file
// system, so every move is a rename.
struct RestoreItem {
    std::string name;
    fs::path live;
    fs::path staged;
    fs::path previous;
    bool hadLive = false;
};

struct RestoreJournal {
    std::string phase; // "copying", "swapping", "swapped"
    std::vector<RestoreItem> items;
};

std::string encodeJournal(const RestoreJournal& journal)
{
    json items = json::array();
    for (const auto& item : journal.items) {
        items.push_back({{"name", item.name},
                         {"live", item.live.string()},
                         {"staged", item.staged.string()},
                         {"previous", item.previous.string()},
                         {"hadLive", item.hadLive}});
    }
    return JSONCoding::encode(json{{"phase", journal.phase}, {"items", items}});
}

std::optional<RestoreJournal> decodeJournal(std::string_view bytes)
{
    const json value = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!value.is_object() || !value.contains("phase") || !value["phase"].is_string() || !value.contains("items")
        || !value["items"].is_array()) {
        return std::nullopt;
    }
    RestoreJournal journal{value["phase"].get<std::string>(), {}};
    for (const auto& item : value["items"]) {
        if (!item.is_object()) {
            return std::nullopt;
        }
        for (const char* key : {"name", "live", "staged", "previous"}) {
            if (!item.contains(key) || !item[key].is_string()) {
                return std::nullopt;
            }
        }
        if (!item.contains("hadLive") || !item["hadLive"].is_boolean()) {
            return std::nullopt;
        }
        journal.items.push_back({item["name"].get<std::string>(), item["live"].get<std::string>(),
                                 item["staged"].get<std::string>(), item["previous"].get<std::string>(),
                                 item["hadLive"].get<bool>()});
    }
    return journal;
}

bool removeTree(const fs::path& path)
{
    std::error_code ec;
    fs::remove_all(path, ec);
    return !ec;
}

// Puts every live item back as it was before the swap began. Each step
// can run again after a crash part-way through it.
bool rollBack(const RestoreJournal& journal, const BackupManager::Move& move)
{
    bool ok = true;
    for (auto item = journal.items.rbegin(); item != journal.items.rend(); ++item) {
        if (present(item->previous)) {
            // The live item was moved aside, so what is there now is the
            // restored copy.
            if (present(item->live) && !removeTree(item->live)) {
                ok = false;
                continue;
            }
            if (!move(item->previous, item->live)) {
                ok = false;
                continue;
            }
        } else if (!item->hadLive && !present(item->staged) && present(item->live)) {
            // Not there before: the restored copy was moved in.
            ok = removeTree(item->live) && ok;
        }
        if (present(item->staged)) {
            ok = removeTree(item->staged) && ok;
        }
    }
    return ok;
}

bool finish(const RestoreJournal& journal)
{
    bool ok = true;
    for (const auto& item : journal.items) {
        ok = removeTree(item.previous) && ok;
        ok = removeTree(item.staged) && ok;
    }
    return ok;
}

} // namespace

bool BackupManager::recoverInterruptedRestore(const StoreLayout& layout)
{
    const fs::path file = layout.root() / journalName;
    if (!present(file)) {
        return false;
    }
    const auto bytes = Schema::readBytes(file);
    const auto journal = bytes ? decodeJournal(*bytes) : std::nullopt;
    if (!journal) {
        // Unreadable: touch nothing; the hidden copies stay for a person.
        return false;
    }
    const BackupManager::Move rename = [](const fs::path& from, const fs::path& to) {
        return AtomicFile::renameNoReplace(from, to);
    };
    const bool done = journal->phase == "swapped" ? finish(*journal) : rollBack(*journal, rename);
    if (done) {
        std::error_code ec;
        fs::remove(file, ec);
        AtomicFile::syncFolder(layout.root());
    }
    return true;
}

Result<BackupManager::Backup, BackupError> BackupManager::restore(const Backup& backup,
                                                                  const std::string& appVersion) const
{
    using Code = BackupError::Code;
    const std::string backupName = backup.name();
    std::error_code ec;
    // Without this check a vanished backup would empty the library.
    if (!fs::is_directory(backup.directory, ec)) {
        return BackupError(Code::backupMissing, "it is no longer there", backupName);
    }
    auto step = [this](std::string_view name) {
        if (afterRestoreStep) {
            afterRestoreStep(name);
        }
    };

    // What the backup should hold: a backup that lost its files (a copied
    // link, a disk error) must not replace the library with nothing.
    std::optional<Manifest> manifest;
    if (const auto bytes = Schema::readBytes(backup.directory / kManifest)) {
        manifest = decodeManifest(*bytes);
    }
    const auto items = layout.backedUpItems();
    {
        std::int64_t total = 0;
        for (const auto& [name, live] : items) {
            const std::int64_t found = countFiles(backup.directory / name);
            total += found;
            if (manifest && manifest->fileCounts) {
                const auto listed = manifest->fileCounts->find(name);
                const std::int64_t expected = listed == manifest->fileCounts->end() ? 0 : listed->second;
                if (found < expected) {
                    return BackupError(Code::restoreFailed,
                                       "it is incomplete (" + name + " holds " + std::to_string(found) + " of the "
                                           + std::to_string(expected) + " files it was made with)",
                                       backupName);
                }
            }
        }
        if (total == 0) {
            return BackupError(Code::restoreFailed, "it holds no files", backupName);
        }
    }

    auto safety = snapshot("before-restore", appVersion);
    if (!safety) {
        return BackupError(Code::restoreFailed,
                           "the backup before restoring could not be made (" + safety.error().reason() + ")",
                           backupName);
    }
    const std::string safetyName = safety->name();

    // Copy the backup beside the live items first, so a failed copy leaves
    // the library untouched, then swap item by item. The journal says how
    // far the swap got, so a crash at any point is undone at the next load.
    const std::string token = Uuid::random().toString();
    RestoreJournal journal{"copying", {}};
    for (const auto& [name, live] : items) {
        const fs::path where = resolved(live);
        const fs::path folder = where.parent_path();
        const std::string hidden = "." + where.filename().string() + ".restore-" + token;
        journal.items.push_back(
            {name, where, folder / (hidden + ".staging"), folder / (hidden + ".previous"), present(where)});
    }
    const fs::path journalFile = layout.root() / journalName;
    auto writeJournal = [&]() -> std::optional<BackupError> {
        if (auto written = AtomicFile::write(encodeJournal(journal), journalFile); !written) {
            return BackupError(Code::restoreFailed,
                               "could not prepare the restore: " + systemReason(written.error().errorNumber()),
                               backupName, safetyName);
        }
        return std::nullopt;
    };
    auto abandon = [&](BackupError error) {
        // Nothing live was touched yet.
        finish(journal);
        std::error_code ignored;
        fs::remove(journalFile, ignored);
        return error;
    };
    if (auto failed = writeJournal()) {
        return *failed;
    }
    for (const auto& item : journal.items) {
        const fs::path copyInBackup = backup.directory / item.name;
        if (!present(copyInBackup)) {
            continue;
        }
        if (const std::error_code copied = copy(copyInBackup, item.staged)) {
            return abandon(BackupError(Code::restoreFailed, "could not copy " + item.name + ": " + copied.message(),
                                       backupName, safetyName));
        }
    }
    step("copied");

    journal.phase = "swapping";
    if (auto failed = writeJournal()) {
        return abandon(*failed);
    }
    std::string failure;
    for (const auto& item : journal.items) {
        if (present(item.live)) {
            if (auto moved = move(item.live, item.previous); !moved) {
                failure = "could not move " + item.name + " aside: " + systemReason(moved.error().errorNumber());
                break;
            }
            step("moved aside " + item.name);
        }
        if (present(item.staged)) {
            if (auto moved = move(item.staged, item.live); !moved) {
                failure = "could not put " + item.name + " in place: " + systemReason(moved.error().errorNumber());
                break;
            }
            step("put " + item.name + " in place");
        }
    }
    if (failure.empty()) {
        journal.phase = "swapped";
        if (auto failed = writeJournal()) {
            // Not marked done: the next load would undo it, so undo it now.
            failure = failed->reason();
        } else {
            step("swapped");
            finish(journal);
            std::error_code ignored;
            fs::remove(journalFile, ignored);
            AtomicFile::syncFolder(layout.root());
            step("cleaned up");
            return std::move(safety).value();
        }
    }

    if (!rollBack(journal, move)) {
        // The journal stays: the next load tries again, and the hidden
        // copies hold what could not be moved back.
        return BackupError(Code::restoreIncomplete, failure, backupName, safetyName);
    }
    std::error_code ignored;
    fs::remove(journalFile, ignored);
    return BackupError(Code::restoreFailed, failure, backupName, safetyName);
}

} // namespace typlark::core
