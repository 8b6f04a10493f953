// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include <sqlite3.h>

#include "core/SharedLibrary.h"

namespace typlark::importers {

// The database library, opened on the first read of TextExpander's browser
// database rather than at start: it keeps about 0.25 MB resident, and most
// runs read none. Opened once per process, from any thread; it stays loaded.
struct SqliteLibrary {
    decltype(&::sqlite3_open_v2) openV2 = nullptr;
    decltype(&::sqlite3_close) close = nullptr;
    decltype(&::sqlite3_db_config) dbConfig = nullptr;
    decltype(&::sqlite3_prepare_v2) prepareV2 = nullptr;
    decltype(&::sqlite3_finalize) finalize = nullptr;
    decltype(&::sqlite3_step) step = nullptr;
    decltype(&::sqlite3_bind_text) bindText = nullptr;
    decltype(&::sqlite3_bind_int64) bindInt64 = nullptr;
    decltype(&::sqlite3_column_type) columnType = nullptr;
    decltype(&::sqlite3_column_blob) columnBlob = nullptr;
    decltype(&::sqlite3_column_bytes) columnBytes = nullptr;
    decltype(&::sqlite3_column_text) columnText = nullptr;

    // Nullptr when the library could not be opened or lacks a function;
    // error() then says why.
    static const SqliteLibrary* get();
    static const std::string& error();

    using Opened = core::OpenedLibrary<SqliteLibrary>;
    // Opens the library by this name (tests give one that is missing).
    static Opened open(const char* soname);
};

} // namespace typlark::importers
