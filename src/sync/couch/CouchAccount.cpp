// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/couch/CouchAccount.h"

#include "sync/couch/NetTransport.h"

namespace typlark::sync::couch {

// Uses the account's own factory when one is set, otherwise a NetTransport built from this
// account's user and password.
std::shared_ptr<HttpTransport> CouchAccount::transport() const
{
    if (makeTransport) {
        return makeTransport(*this);
    }
    return std::make_shared<NetTransport>(user, password);
}

} // namespace typlark::sync::couch
