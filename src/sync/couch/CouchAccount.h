// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "sync/couch/HttpTransport.h"

namespace typlark::sync::couch {

// Where and as whom the CouchDB engine syncs. The password is here only in
// memory, on its way from the keyring to the transport.
struct CouchAccount {
    std::string base; // checked address without credentials (ServerAddress)
    std::string user;
    std::string password;

    // Makes the transport of this account; tests give a fake one.
    std::function<std::shared_ptr<HttpTransport>(const CouchAccount&)> makeTransport;

    std::shared_ptr<HttpTransport> transport() const;
};

} // namespace typlark::sync::couch
