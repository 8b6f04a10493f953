// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/ConflictFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <tuple>

#include "core/AtomicFile.h"
#include "core/Document.h"
#include "core/Schema.h"
#include "sync/FileStamp.h"

namespace typlark::sync::ConflictFile {

// With sequence 1 the name is "<uuid>.conflict-2025-03-14T09-26-53.json"; with sequence 3 it is
// "<uuid>.conflict-2025-03-14T09-26-53-3.json". Any sequence of 1 or less adds no suffix.
std::string name(const core::Uuid& groupID, core::Date at, int sequence)
{
    std::string text = groupID.toString() + std::string(marker) + fileStamp(at);
    if (sequence > 1) {
        text += '-';
        text += std::to_string(sequence);
    }
    return text + ".json";
}

std::optional<std::string> stampOf(std::string_view fileName)
{
    const auto at = fileName.find(marker);
    // The name must hold all stampLength characters after the first marker. Whatever follows them,
    // such as "-2.json", is not checked.
    if (at == std::string_view::npos || fileName.size() < at + marker.size() + stampLength) {
        return std::nullopt;
    }
    return std::string(fileName.substr(at + marker.size(), stampLength));
}

std::optional<core::Uuid> groupOf(std::string_view fileName)
{
    const auto at = fileName.find(marker);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    // The text before the first marker must parse as a UUID; fromString decides whether it does.
    return core::Uuid::fromString(fileName.substr(0, at));
}

std::optional<std::filesystem::path> write(const core::SnippetGroup& setAside, const std::filesystem::path& folder,
                                           core::Date at)
{
    if (!core::AtomicFile::createFolder(folder)) {
        return std::nullopt;
    }
    // The bytes are encoded and written to a temporary file once, so every retry below renames the
    // same file instead of writing again.
    const std::string bytes = core::Document<core::SnippetGroup>(core::Schema::current, setAside).encode();
    const auto first = folder / name(setAside.id, at);
    auto temporary = core::AtomicFile::writeTemporary(bytes, first);
    if (!temporary) {
        return std::nullopt;
    }
    // Moving the finished file to a name nobody holds yet keeps an earlier
    // set-aside version of the same second.
    for (int sequence = 1; sequence < 1000; ++sequence) {
        const auto target = folder / name(setAside.id, at, sequence);
        // renameNoReplace fails with EEXIST when the name is taken, and then the next sequence is
        // tried. Any other error ends the loop.
        const auto moved = core::AtomicFile::renameNoReplace(*temporary, target);
        if (moved) {
            core::AtomicFile::syncFolder(folder);
            return target;
        }
        if (moved.error().errorNumber() != EEXIST) {
            break;
        }
    }
    // Reached after 999 taken names, or after any other rename failure. The temporary file is
    // removed, its errors are ignored, and none is returned.
    std::error_code ec;
    std::filesystem::remove(*temporary, ec);
    return std::nullopt;
}

namespace {

// Name up to the end of the stamp, then the sequence number: a plain text
// order would put "-2" before the first file of that second.
std::tuple<std::string, int, std::string> sortKey(const std::filesystem::path& file)
{
    const std::string text = file.string();
    const std::string fileName = file.filename().string();
    const auto at = fileName.find(marker);
    // stampEnd is the index just past the stamp.
    const auto stampEnd = at + marker.size() + stampLength;
    int sequence = 1;
    // A "-" right after the stamp starts the sequence. from_chars reads the leading digits, so
    // "…T09-26-53-12.json" gives 12; with no "-", or no digits, the sequence stays 1.
    if (stampEnd < fileName.size() && fileName[stampEnd] == '-') {
        const char* begin = fileName.data() + stampEnd + 1;
        std::from_chars(begin, fileName.data() + fileName.size(), sequence);
    }
    // The head is the parent path plus the name up to the stamp's end. "-2" and ".json" drop out,
    // so files of one group and one second share a head.
    const std::string head = (file.parent_path() / fileName.substr(0, std::min(stampEnd, fileName.size()))).string();
    // The full path is the last key, so ties are broken the same way every time.
    return {head, sequence, text};
}

} // namespace

std::vector<std::filesystem::path> list(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // Any error opening or advancing the listing ends it, keeping the entries already found.
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        if (it->path().filename().string().find(marker) != std::string::npos) {
            files.push_back(it->path());
        }
    }
    // Tuples compare the head first: the group UUID, then the stamp, whose fixed width makes text
    // order follow time. Next comes the sequence as a number, so "-10" sorts after "-9".
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return sortKey(a) < sortKey(b); });
    return files;
}

} // namespace typlark::sync::ConflictFile
