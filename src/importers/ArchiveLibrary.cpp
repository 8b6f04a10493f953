// SPDX-License-Identifier: GPL-3.0-or-later
#include "importers/ArchiveLibrary.h"

#include <mutex>

#include <dlfcn.h>

namespace typlark::importers {

namespace {

// The soname the headers belong to.
constexpr const char* soname = "libarchive.so.13";

template <typename Function>
bool resolve(void* handle, const char* soname, const char* name, Function& into, std::string& error)
{
    into = reinterpret_cast<Function>(::dlsym(handle, name));
    if (!into && error.empty()) {
        error = std::string("The archive library ") + soname + " has no " + name + ".";
    }
    return into != nullptr;
}

} // namespace

ArchiveLibrary::Opened ArchiveLibrary::open(const char* name)
{
    Opened opened;
    void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        opened.error = std::string("The archive library could not be loaded: ") + (why ? why : name) + ".";
        return opened;
    }
    auto& l = opened.library;
    bool all = true;
    const auto take = [&](const char* symbol, auto& into) {
        all = resolve(handle, name, symbol, into, opened.error) && all;
    };
    take("archive_read_new", l.readNew);
    take("archive_read_support_filter_all", l.readSupportFilterAll);
    take("archive_read_support_format_tar", l.readSupportFormatTar);
    take("archive_read_support_format_zip", l.readSupportFormatZip);
    take("archive_read_open_memory", l.readOpenMemory);
    take("archive_read_next_header", l.readNextHeader);
    take("archive_read_data", l.readData);
    take("archive_read_data_skip", l.readDataSkip);
    take("archive_read_free", l.readFree);
    take("archive_error_string", l.errorString);
    take("archive_filter_bytes", l.filterBytes);
    take("archive_entry_pathname", l.entryPathname);
    take("archive_entry_hardlink", l.entryHardlink);
    take("archive_entry_symlink", l.entrySymlink);
    take("archive_entry_filetype", l.entryFiletype);
    take("archive_entry_perm", l.entryPerm);
    // Never closed: readers may be open on other threads.
    opened.usable = all;
    return opened;
}

namespace {

const ArchiveLibrary::Opened& loaded()
{
    static std::once_flag once;
    static ArchiveLibrary::Opened instance;
    std::call_once(once, [] { instance = ArchiveLibrary::open(soname); });
    return instance;
}

} // namespace

const ArchiveLibrary* ArchiveLibrary::get()
{
    const auto& l = loaded();
    return l.usable ? &l.library : nullptr;
}

const std::string& ArchiveLibrary::error()
{
    return loaded().error;
}

} // namespace typlark::importers
