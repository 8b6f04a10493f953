// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

namespace typlark::core {
class Scheduler;
}
namespace typlark::platform {
class Keychain;
}

namespace typlark::app {

// An end-to-end run of CouchDB sync against a real server, without a
// display: two simulated computers ("A" and "B"), each with its own library
// in a temporary folder, on a throw-away database "typlark-selftest-<8 hex>"
// that holds a `_local/selftest` document with its start time. A fixed
// scenario of edits travels both ways; every step is recorded with its
// outcome and duration, the database and the folder are deleted, and a JSON
// report is written. Databases of earlier runs are deleted only when their
// start is more than an hour old, so concurrent runs do not disturb each
// other. Needs a running QCoreApplication (it waits in nested event loops).
namespace SyncSelfTest {

// TYPLARK_SYNC_SELFTEST when set and not empty.
std::optional<std::string> requested();

// The server: TYPLARK_SYNC_SELFTEST_SERVER (credentials in its user part
// when needed), else the library's configured server with the password
// from `keychain`. `scheduler` brings the engines' answers back to this
// thread. Returns whether every step passed.
bool run(const std::string& reportPath, core::Scheduler& scheduler, platform::Keychain& keychain);

} // namespace SyncSelfTest

} // namespace typlark::app
