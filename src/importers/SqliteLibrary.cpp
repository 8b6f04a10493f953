// SPDX-License-Identifier: GPL-3.0-or-later
#include "importers/SqliteLibrary.h"

namespace typlark::importers {

namespace {

// The soname the headers belong to.
constexpr const char* soname = "libsqlite3.so.0";

} // namespace

SqliteLibrary::Opened SqliteLibrary::open(const char* name)
{
    // Each function is looked up by name into its pointer in `library`; the outcome and any error
    // are read from `shared` only after the last lookup.
    Opened opened;
    core::SharedLibrary shared(name, "The database library");
    auto& l = opened.library;
    shared.resolve("sqlite3_open_v2", l.openV2);
    shared.resolve("sqlite3_close", l.close);
    shared.resolve("sqlite3_db_config", l.dbConfig);
    shared.resolve("sqlite3_prepare_v2", l.prepareV2);
    shared.resolve("sqlite3_finalize", l.finalize);
    shared.resolve("sqlite3_step", l.step);
    shared.resolve("sqlite3_bind_text", l.bindText);
    shared.resolve("sqlite3_bind_int64", l.bindInt64);
    shared.resolve("sqlite3_column_type", l.columnType);
    shared.resolve("sqlite3_column_blob", l.columnBlob);
    shared.resolve("sqlite3_column_bytes", l.columnBytes);
    shared.resolve("sqlite3_column_text", l.columnText);
    opened.usable = shared.usable();
    opened.error = shared.error();
    return opened;
}

const SqliteLibrary* SqliteLibrary::get()
{
    // Both get() and error() delegate to the core helpers with the fixed soname; per the header, a
    // null result here means error() gives the reason.
    return core::usableLibrary<SqliteLibrary>(soname);
}

const std::string& SqliteLibrary::error()
{
    return core::libraryError<SqliteLibrary>(soname);
}

} // namespace typlark::importers
