// SPDX-License-Identifier: GPL-3.0-or-later
#include "StoreError.h"

#include <system_error>

namespace typlark::core {

namespace {

// Returns the last component of a path for use in messages. A folder given as "/lib/groups/" has
// an empty filename, so its parent "/lib/groups" is used instead and the result is "groups".
std::string name(const std::filesystem::path& path)
{
    // Folders may come with a trailing separator; name them by their last part.
    auto p = path;
    if (!p.has_filename() && p.has_parent_path()) {
        p = p.parent_path();
    }
    return p.filename().string();
}

// Turns an errno value into the generic POSIX text for it, such as "No such file or directory",
// independent of the platform's own error category.
std::string reason(int errorNumber)
{
    return std::generic_category().message(errorNumber);
}

} // namespace

// The only place that sets the code, file, second path, errno and detail. m_found and m_supported
// stay 0 unless a factory that carries numbers sets them afterwards.
StoreError::StoreError(Code code, std::filesystem::path file, std::filesystem::path other, int errorNumber,
                       std::string detail)
    : m_code(code)
    , m_file(std::move(file))
    , m_other(std::move(other))
    , m_errno(errorNumber)
    , m_detail(std::move(detail))
{
}

StoreError StoreError::notAnObject(std::filesystem::path file)
{
    return {Code::notAnObject, std::move(file), {}, 0, {}};
}

// found and supported are schema numbers. The message quotes both so the user sees how far apart
// they are.
StoreError StoreError::newerThanThisApp(std::filesystem::path file, std::int64_t found, std::int64_t supported)
{
    StoreError e{Code::newerThanThisApp, std::move(file), {}, 0, {}};
    e.m_found = found;
    e.m_supported = supported;
    return e;
}

StoreError StoreError::notJson(std::filesystem::path file, std::string detail)
{
    return {Code::notJson, std::move(file), {}, 0, std::move(detail)};
}

StoreError StoreError::invalidRecord(std::filesystem::path file, std::string detail)
{
    return {Code::invalidRecord, std::move(file), {}, 0, std::move(detail)};
}

// Each system-error factory leaves the second path and the detail empty and keeps only the errno
// that message() turns into text.
StoreError StoreError::readFailed(std::filesystem::path file, int errorNumber)
{
    return {Code::readFailed, std::move(file), {}, errorNumber, {}};
}

StoreError StoreError::writeFailed(std::filesystem::path file, int errorNumber)
{
    return {Code::writeFailed, std::move(file), {}, errorNumber, {}};
}

StoreError StoreError::renameFailed(std::filesystem::path file, int errorNumber)
{
    return {Code::renameFailed, std::move(file), {}, errorNumber, {}};
}

StoreError StoreError::folderFailed(std::filesystem::path folder, int errorNumber)
{
    return {Code::folderFailed, std::move(folder), {}, errorNumber, {}};
}

StoreError StoreError::listFailed(std::filesystem::path folder, int errorNumber)
{
    return {Code::listFailed, std::move(folder), {}, errorNumber, {}};
}

// One of the two codes that fill the second path; the other is duplicateGroup, where it holds the
// file that was kept.
StoreError StoreError::moveFailed(std::filesystem::path file, std::filesystem::path target, int errorNumber)
{
    return {Code::moveFailed, std::move(file), std::move(target), errorNumber, {}};
}

StoreError StoreError::duplicateGroup(std::filesystem::path file, std::filesystem::path keptFile)
{
    return {Code::duplicateGroup, std::move(file), std::move(keptFile), 0, {}};
}

StoreError StoreError::notRegularFile(std::filesystem::path file)
{
    return {Code::notRegularFile, std::move(file), {}, 0, {}};
}

// Reuses m_found and m_supported for byte counts rather than schema numbers; message() converts
// them to whole megabytes.
StoreError StoreError::tooLarge(std::filesystem::path file, std::int64_t size, std::int64_t limit)
{
    StoreError e{Code::tooLarge, std::move(file), {}, 0, {}};
    e.m_found = size;
    e.m_supported = limit;
    return e;
}

// Only m_found is set, so m_supported stays 0 for this code.
StoreError StoreError::libraryInUse(std::filesystem::path folder, std::int64_t holder)
{
    StoreError e{Code::libraryInUse, std::move(folder), {}, 0, {}};
    e.m_found = holder;
    return e;
}

// Names files by their last component only, except for libraryInUse, which shows the full root
// path.
std::string StoreError::message() const
{
    const std::string file = name(m_file);
    switch (m_code) {
    case Code::notAnObject:
        return file + " is not a JSON object.";
    case Code::newerThanThisApp:
        return file + " was written by a newer Typlark (schema " + std::to_string(m_found) + "; this app reads up to "
            + std::to_string(m_supported) + "). Update Typlark to open it.";
    case Code::notJson:
        // The parser's detail is optional. When it is empty the sentence simply ends after "JSON".
        return file + " is not valid JSON" + (m_detail.empty() ? std::string(".") : " (" + m_detail + ").");
    case Code::invalidRecord:
        return file + " could not be read: " + m_detail;
    case Code::readFailed:
        return file + " could not be read: " + reason(m_errno) + ".";
    case Code::writeFailed:
        return file + " could not be written: " + reason(m_errno) + ".";
    case Code::renameFailed:
        // This message names no file even though one is stored.
        return "rename failed: " + reason(m_errno);
    case Code::folderFailed:
        return "The folder " + file + " could not be created: " + reason(m_errno) + ".";
    case Code::listFailed:
        return "The folder " + file + " could not be read: " + reason(m_errno) + ".";
    case Code::moveFailed:
        return file + " could not be moved to " + name(m_other) + ": " + reason(m_errno) + ".";
    case Code::duplicateGroup:
        return file + " holds the same group as " + name(m_other) + "; it was not loaded.";
    case Code::notRegularFile:
        return file + " is not a regular file; it was not loaded.";
    case Code::tooLarge:
        // Integer division truncates. A size of 5,500,000 bytes shows as 5 MB, and anything under
        // 1,048,576 bytes shows as 0 MB.
        return file + " is too large to be a library file (" + std::to_string(m_found / (1024 * 1024))
            + " MB; the limit is " + std::to_string(m_supported / (1024 * 1024)) + " MB); it was not loaded.";
    case Code::libraryInUse:
        // The process id is added only when it is positive, so an unknown holder (0) leaves it
        // out.
        return "The library folder " + m_file.string() + " is in use by another Typlark"
            + (m_found > 0 ? " (process " + std::to_string(m_found) + ")" : std::string()) + "; quit it first.";
    }
    // Reached only for a Code value outside the enumerators, such as one made by a cast; the bare
    // file name is returned then.
    return file;
}

} // namespace typlark::core
