// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "core/Result.h"

namespace typlark::sync::couch {

// A CouchDB server's address as the user typed it, checked: http(s) only,
// https unless the host is this computer (loopback), no query or fragment.
// A user part ("user:password@") is taken out into `user` and `password`,
// so the address itself never carries a secret.
struct ServerAddress {
    std::string base; // scheme://host[:port][/path], no trailing slash
    std::string host;
    std::string user;
    std::string password;

    // The failure is the user's sentence.
    static core::Result<ServerAddress, std::string> parse(std::string_view text);
};

// The database of a library: "typlark-" and the name lower-cased, every run
// of characters other than a-z and 0-9 made one "-".
std::string databaseName(std::string_view libraryName);

// The state folder's name of a database's engine: "couchdb" for the
// library's own "typlark-library", "couchdb-<rest>" for any other.
std::string stateFolderName(std::string_view database);

} // namespace typlark::sync::couch
