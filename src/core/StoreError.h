// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace typlark::core {

// Why a library file could not be read or written. Each carries the file it
// is about and produces the sentence shown to the user.
class StoreError {
public:
    enum class Code {
        notAnObject, // the top level is not a JSON object
        newerThanThisApp, // written under a newer schema
        notJson, // the bytes do not parse as JSON
        invalidRecord, // JSON, but not the record it should hold
        readFailed,
        writeFailed,
        renameFailed,
        folderFailed, // a folder could not be created
        listFailed, // a folder could not be listed
        moveFailed, // a file could not be moved (trash, staging)
        duplicateGroup, // a second file holds a group already loaded
        notRegularFile, // a folder, device, pipe or socket where a file should be
        tooLarge, // larger than any library file this app writes
        libraryInUse, // another process holds the library folder's lock
    };

    StoreError() = default;

    static StoreError notAnObject(std::filesystem::path file);
    static StoreError newerThanThisApp(std::filesystem::path file, std::int64_t found, std::int64_t supported);
    static StoreError notJson(std::filesystem::path file, std::string detail);
    static StoreError invalidRecord(std::filesystem::path file, std::string detail);
    // The system-error cases keep errno; the message reads it as text.
    static StoreError readFailed(std::filesystem::path file, int errorNumber);
    static StoreError writeFailed(std::filesystem::path file, int errorNumber);
    static StoreError renameFailed(std::filesystem::path file, int errorNumber);
    static StoreError folderFailed(std::filesystem::path folder, int errorNumber);
    static StoreError listFailed(std::filesystem::path folder, int errorNumber);
    static StoreError moveFailed(std::filesystem::path file, std::filesystem::path target, int errorNumber);
    static StoreError duplicateGroup(std::filesystem::path file, std::filesystem::path keptFile);
    static StoreError notRegularFile(std::filesystem::path file);
    static StoreError tooLarge(std::filesystem::path file, std::int64_t size, std::int64_t limit);
    // `holder` is the process id written in the lock file, 0 when unknown.
    static StoreError libraryInUse(std::filesystem::path folder, std::int64_t holder);

    Code code() const { return m_code; }
    const std::filesystem::path& file() const { return m_file; }
    // The second file: the kept one of a duplicate, the target of a move.
    const std::filesystem::path& otherFile() const { return m_other; }
    std::int64_t found() const { return m_found; }
    std::int64_t supported() const { return m_supported; }
    int errorNumber() const { return m_errno; }
    const std::string& detail() const { return m_detail; }

    std::string message() const;

    bool operator==(const StoreError&) const = default;

private:
    StoreError(Code code, std::filesystem::path file, std::filesystem::path other, int errorNumber, std::string detail);

    Code m_code = Code::readFailed;
    std::filesystem::path m_file;
    std::filesystem::path m_other;
    std::int64_t m_found = 0;
    std::int64_t m_supported = 0;
    int m_errno = 0;
    std::string m_detail;
};

} // namespace typlark::core
