// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace typlark::sync::couch {

// Why the CouchDB engine could not start with the stored account.
enum class CloudSyncError { noAccount, restricted, unavailable };

inline std::string message(CloudSyncError error)
{
    switch (error) {
    case CloudSyncError::noAccount:
        return "No CouchDB account is set up, or the server refused its name and password. Enter them under "
               "Settings \u25b8 Sync and sync starts by itself.";
    case CloudSyncError::restricted:
        return "The CouchDB server does not let this user use the library's database.";
    case CloudSyncError::unavailable:
        break;
    }
    return "The CouchDB server is not available right now.";
}

} // namespace typlark::sync::couch
