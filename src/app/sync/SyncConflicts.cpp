// SPDX-License-Identifier: GPL-3.0-or-later
// The store first: its signal type has a member Qt's keywords would hide.
#include "core/SnippetStore.h"

#include "app/sync/SyncConflicts.h"

#include <algorithm>
#include <chrono>

#include "core/AtomicFile.h"
#include "core/Schema.h"
#include "sync/ConflictFile.h"

namespace typlark::app::SyncConflicts {

namespace fs = std::filesystem;

std::optional<core::Date> stampDate(const std::string& fileName)
{
    // A name without the conflict marker has no date.
    const auto at = fileName.find(sync::ConflictFile::marker);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    // A second file of one second carries "-2" after the stamp: only the
    // stamp's own 19 characters are read.
    const std::string stamp = fileName.substr(at + sync::ConflictFile::marker.size(), 19);
    // substr returns fewer characters when the name ends inside the stamp, which is rejected here.
    if (stamp.size() != 19) {
        return std::nullopt;
    }
    static constexpr char shape[] = "dddd-dd-ddTdd-dd-dd";
    for (std::size_t i = 0; i < 19; ++i) {
        const bool digit = stamp[i] >= '0' && stamp[i] <= '9';
        // Each 'd' position must be a digit and every other position must equal the shape's
        // character, so "2024-05-01T10-11-12" passes while "2024-5-01T10-11-12x" does not; this
        // also means stoi below only ever sees digits.
        if ((shape[i] == 'd') != digit || (shape[i] != 'd' && stamp[i] != shape[i])) {
            return std::nullopt;
        }
    }
    const auto number = [&](std::size_t from, std::size_t length) { return std::stoi(stamp.substr(from, length)); };
    using namespace std::chrono;
    const year_month_day day{year(number(0, 4)), month(static_cast<unsigned>(number(5, 2))),
                             std::chrono::day(static_cast<unsigned>(number(8, 2)))};
    const int hour = number(11, 2);
    const int minute = number(14, 2);
    const int second = number(17, 2);
    // day.ok() rejects dates such as 2024-02-30; a second of 60 is let through for a leap second.
    if (!day.ok() || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    const auto time = sys_days(day) + hours(hour) + minutes(minute) + seconds(second);
    // Cast to microsecond precision to give the returned date.
    return time_point_cast<microseconds>(time);
}

core::Result<core::SnippetGroup, core::StoreError> read(const fs::path& file)
{
    auto document = core::Schema::read<core::SnippetGroup>(file, core::Schema::FileKind::group);
    if (!document) {
        return document.error();
    }
    return std::move(document.value().payload);
}

std::vector<SyncConflict> list(const fs::path& folder, const core::SnippetStore& store)
{
    std::vector<SyncConflict> out;
    std::error_code error;
    // The error_code form makes a missing or unreadable folder give an empty list rather than
    // throw.
    fs::directory_iterator it(folder, error);
    if (error) {
        return out;
    }
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        // Only names with the marker are looked at; files that do not parse as a group are skipped
        // without a word.
        if (name.find(sync::ConflictFile::marker) == std::string::npos) {
            continue;
        }
        auto group = read(entry.path());
        if (!group) {
            continue;
        }
        SyncConflict conflict;
        conflict.file = entry.path();
        conflict.when = stampDate(name);
        const auto current = store.group(group->id);
        // The group's present name in the library wins; the file's own name is used when the
        // library no longer has the group.
        conflict.groupName = current ? current->name : group->name;
        for (const auto& snippet : group->snippets) {
            conflict.labels.push_back(snippet.label.empty() ? snippet.abbreviation : snippet.label);
            // current is empty when the library has no snippet with that id.
            conflict.pairs.push_back({store.snippet(snippet.id), snippet});
        }
        out.push_back(std::move(conflict));
    }
    // stable_sort keeps directory order for equal dates; an undated file counts as Date::min and
    // so sorts last in this newest-first order.
    std::stable_sort(out.begin(), out.end(), [](const SyncConflict& a, const SyncConflict& b) {
        const auto earliest = core::Date::min();
        return a.when.value_or(earliest) > b.when.value_or(earliest);
    });
    return out;
}

void adopt(core::SnippetGroup setAside, core::SnippetStore& store, core::Date now)
{
    // A group the library no longer has is added back whole, with its modification date set to
    // now.
    if (!store.group(setAside.id)) {
        setAside.modifiedAt = now;
        store.add(std::move(setAside));
        return;
    }
    for (auto& snippet : setAside.snippets) {
        // Otherwise each snippet replaces the library's version in place, or is appended to the
        // group when missing.
        if (store.snippet(snippet.id)) {
            store.update(snippet, now);
        } else {
            store.add(snippet, setAside.id);
        }
    }
}

void retire(const fs::path& file, const fs::path& trash)
{
    (void)core::AtomicFile::createFolder(trash);
    std::error_code error;
    const fs::path target = trash / file.filename();
    // An existing file of that name in the trash is never overwritten; the conflict file then
    // stays where it is and keeps being listed.
    if (fs::exists(target, error)) {
        return; // never over a file of that name
    }
    fs::rename(file, target, error);
}

} // namespace typlark::app::SyncConflicts
