// SPDX-License-Identifier: GPL-3.0-or-later
#include "importers/ArchiveLibrary.h"

#include "core/SharedLibrary.h"

namespace typlark::importers {

namespace {

// The soname the headers belong to.
constexpr const char* soname = "libarchive.so.13";

} // namespace

ArchiveLibrary::Opened ArchiveLibrary::open(const char* name)
{
    // Each resolve below looks up one named function and stores it in the matching field of
    // opened.library. The usable flag and the error are read from shared only after all sixteen
    // lookups, so they cover every one of them.
    Opened opened;
    // A name passed in replaces the fixed soname, so a test can give a name that does not exist
    // and check the error path.
    core::SharedLibrary shared(name, "The archive library");
    auto& l = opened.library;
    shared.resolve("archive_read_new", l.readNew);
    shared.resolve("archive_read_support_filter_all", l.readSupportFilterAll);
    shared.resolve("archive_read_support_format_tar", l.readSupportFormatTar);
    shared.resolve("archive_read_support_format_zip", l.readSupportFormatZip);
    shared.resolve("archive_read_open_memory", l.readOpenMemory);
    shared.resolve("archive_read_next_header", l.readNextHeader);
    shared.resolve("archive_read_data", l.readData);
    shared.resolve("archive_read_data_skip", l.readDataSkip);
    shared.resolve("archive_read_free", l.readFree);
    shared.resolve("archive_error_string", l.errorString);
    shared.resolve("archive_filter_bytes", l.filterBytes);
    shared.resolve("archive_entry_pathname", l.entryPathname);
    shared.resolve("archive_entry_hardlink", l.entryHardlink);
    shared.resolve("archive_entry_symlink", l.entrySymlink);
    shared.resolve("archive_entry_filetype", l.entryFiletype);
    shared.resolve("archive_entry_perm", l.entryPerm);
    // Never closed: readers may be open on other threads.
    opened.usable = shared.usable();
    opened.error = shared.error();
    return opened;
}

const ArchiveLibrary* ArchiveLibrary::get()
{
    // This looks up the library through core::usableLibrary, keyed on this type and the fixed
    // soname.
    return core::usableLibrary<ArchiveLibrary>(soname);
}

const std::string& ArchiveLibrary::error()
{
    // This uses the same type and soname as get(), so the text it returns describes the same
    // attempt to open the library.
    return core::libraryError<ArchiveLibrary>(soname);
}

} // namespace typlark::importers
