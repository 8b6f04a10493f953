// SPDX-License-Identifier: GPL-3.0-or-later
#include "BackupManager.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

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

std::error_code copyItem(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    return ec;
}

std::tm localParts(Date date)
{
    const std::time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::floor<std::chrono::seconds>(date).time_since_epoch())
                                    .count();
    std::tm parts {};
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
    , copy(copyItem)
{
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
    std::tm parts {};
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
    return Date {} + std::chrono::duration_cast<Date::duration>(std::chrono::seconds(seconds));
}

std::string BackupManager::encodeManifest(const Manifest& manifest)
{
    const json object = {
        { "createdAt", iso8601(manifest.createdAt) },
        { "reason", manifest.reason },
        { "appVersion", manifest.appVersion },
    };
    return JSONCoding::encode(object);
}

std::optional<BackupManager::Manifest> BackupManager::decodeManifest(std::string_view bytes)
{
    namespace jr = jsonread;
    const json value = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    auto manifest = jr::decoding<Manifest>([&] {
        const json& object = jr::object(value);
        return Manifest { jr::required(object, "createdAt", jr::date), jr::required(object, "reason", jr::string),
            jr::required(object, "appVersion", jr::string) };
    });
    if (!manifest) {
        return std::nullopt;
    }
    return std::move(manifest).value();
}

Result<BackupManager::Backup, BackupError> BackupManager::snapshot(
    const std::string& reason, const std::string& appVersion) const
{
    const Date instant = now();
    const fs::path folder = layout.backupsDirectory();
    auto fail = [](std::string why) { return BackupError(BackupError::Code::snapshotFailed, std::move(why)); };

    if (auto made = AtomicFile::createFolder(folder); !made) {
        return fail("could not create the backups folder: " + systemReason(made.error().errorNumber()));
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
        return fail(
            "could not create " + staging.filename().string() + ": " + systemReason(made.error().errorNumber()));
    }
    // A half-made copy is of no use to anyone; do not leave it filling the disk.
    auto failStaged = [&](std::string why) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        return fail(std::move(why));
    };
    for (const auto& [itemName, live] : layout.backedUpItems()) {
        if (!present(live)) {
            continue;
        }
        if (const std::error_code copied = copy(live, staging / itemName)) {
            return failStaged("could not copy " + itemName + ": " + copied.message());
        }
    }
    if (auto written = AtomicFile::write(encodeManifest({ instant, reason, appVersion }), staging / kManifest);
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
    return Backup { folder / name, instant, reason };
}

Result<std::optional<BackupManager::Backup>, BackupError> BackupManager::snapshotIfNeeded(
    const std::string& appVersion) const
{
    const Date today = now();
    for (const auto& backup : backups()) {
        if (sameLocalDay(backup.createdAt, today)) {
            return std::optional<Backup> {};
        }
    }
    auto taken = snapshot("daily", appVersion);
    if (!taken) {
        return taken.error();
    }
    return std::optional<Backup> { std::move(taken).value() };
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
        out.push_back(Backup { it->path(), manifest ? manifest->createdAt : *named, manifest ? manifest->reason : "" });
    }
    // Directory order is arbitrary; order by name first so equal dates keep a
    // stable, readable order.
    std::sort(out.begin(), out.end(), [](const Backup& a, const Backup& b) { return a.name() < b.name(); });
    std::stable_sort(
        out.begin(), out.end(), [](const Backup& a, const Backup& b) { return a.createdAt > b.createdAt; });
    return out;
}

std::vector<BackupManager::Backup> BackupManager::sweep() const
{
    const Date cutoff = now() - std::chrono::duration_cast<Date::duration>(std::chrono::hours(24) * retentionDays);
    const auto all = backups();
    std::vector<Backup> deleted;
    for (std::size_t i = 1; i < all.size(); ++i) {
        if (all[i].createdAt < cutoff) {
            std::error_code ec;
            fs::remove_all(all[i].directory, ec);
            if (!ec) {
                deleted.push_back(all[i]);
            }
        }
    }
    return deleted;
}

Result<BackupManager::Backup, BackupError> BackupManager::restore(
    const Backup& backup, const std::string& appVersion) const
{
    using Code = BackupError::Code;
    const std::string backupName = backup.name();
    std::error_code ec;
    // Without this check a vanished backup would empty the library.
    if (!fs::is_directory(backup.directory, ec)) {
        return BackupError(Code::backupMissing, "it is no longer there", backupName);
    }

    auto safety = snapshot("before-restore", appVersion);
    if (!safety) {
        return BackupError(Code::restoreFailed,
            "the backup before restoring could not be made (" + safety.error().reason() + ")", backupName);
    }
    const std::string safetyName = safety->name();

    // Copy the backup beside the live items first, so a failed copy leaves
    // the library untouched, then swap item by item with moves that can be
    // undone.
    const fs::path root = layout.root();
    const std::string token = Uuid::random().toString();
    const fs::path staging = root / (".restore-" + token + ".staging");
    const fs::path previous = root / (".restore-" + token + ".previous");
    auto cleanUp = [&] {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        fs::remove_all(previous, ignored);
    };

    const auto items = layout.backedUpItems();
    for (const auto& folder : { staging, previous }) {
        if (auto made = AtomicFile::createFolder(folder); !made) {
            cleanUp();
            return BackupError(Code::restoreFailed,
                "could not prepare the restore: " + systemReason(made.error().errorNumber()), backupName, safetyName);
        }
    }
    for (const auto& [name, live] : items) {
        const fs::path copyInBackup = backup.directory / name;
        if (!present(copyInBackup)) {
            continue;
        }
        if (const std::error_code copied = copy(copyInBackup, staging / name)) {
            cleanUp();
            return BackupError(
                Code::restoreFailed, "could not copy " + name + ": " + copied.message(), backupName, safetyName);
        }
    }

    // Each step done, so it can be undone in reverse order.
    struct Step {
        fs::path from;
        fs::path to;
    };
    std::vector<Step> done;
    std::string failure;
    for (const auto& [name, live] : items) {
        if (present(live)) {
            if (auto moved = move(live, previous / name); !moved) {
                failure = "could not move " + name + " aside: " + systemReason(moved.error().errorNumber());
                break;
            }
            done.push_back({ live, previous / name });
        }
        if (present(staging / name)) {
            if (auto moved = move(staging / name, live); !moved) {
                failure = "could not put " + name + " in place: " + systemReason(moved.error().errorNumber());
                break;
            }
            done.push_back({ staging / name, live });
        }
    }
    if (failure.empty()) {
        cleanUp();
        return std::move(safety).value();
    }

    bool undone = true;
    for (auto step = done.rbegin(); step != done.rend(); ++step) {
        if (!move(step->to, step->from)) {
            undone = false;
        }
    }
    if (!undone) {
        // Leave the staging and previous folders: they hold what could not be
        // moved back.
        return BackupError(Code::restoreIncomplete, failure, backupName, safetyName);
    }
    cleanUp();
    return BackupError(Code::restoreFailed, failure, backupName, safetyName);
}

} // namespace typlark::core
