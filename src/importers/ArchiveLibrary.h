// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include <archive.h>
#include <archive_entry.h>

#include "core/SharedLibrary.h"

namespace typlark::importers {

// The archive library, opened on the first archive read (an Alfred
// collection, an update) rather than at start: with the compression, XML and
// hashing libraries it pulls in it keeps about 0.5 MB resident, and most runs
// read no archive. Opened once per process, from any thread; it stays loaded.
struct ArchiveLibrary {
    decltype(&::archive_read_new) readNew = nullptr;
    decltype(&::archive_read_support_filter_all) readSupportFilterAll = nullptr;
    decltype(&::archive_read_support_format_tar) readSupportFormatTar = nullptr;
    decltype(&::archive_read_support_format_zip) readSupportFormatZip = nullptr;
    decltype(&::archive_read_open_memory) readOpenMemory = nullptr;
    decltype(&::archive_read_next_header) readNextHeader = nullptr;
    decltype(&::archive_read_data) readData = nullptr;
    decltype(&::archive_read_data_skip) readDataSkip = nullptr;
    decltype(&::archive_read_free) readFree = nullptr;
    decltype(&::archive_error_string) errorString = nullptr;
    decltype(&::archive_filter_bytes) filterBytes = nullptr;
    decltype(&::archive_entry_pathname) entryPathname = nullptr;
    decltype(&::archive_entry_hardlink) entryHardlink = nullptr;
    decltype(&::archive_entry_symlink) entrySymlink = nullptr;
    decltype(&::archive_entry_filetype) entryFiletype = nullptr;
    decltype(&::archive_entry_perm) entryPerm = nullptr;

    // Nullptr when the library could not be opened or lacks a function;
    // error() then says why.
    static const ArchiveLibrary* get();
    static const std::string& error();

    using Opened = core::OpenedLibrary<ArchiveLibrary>;
    // Opens the library by this name (tests give one that is missing).
    static Opened open(const char* soname);
};

// Frees a reader through the opened library.
struct ArchiveFree {
    void operator()(archive* reader) const { ArchiveLibrary::get()->readFree(reader); }
};

} // namespace typlark::importers
