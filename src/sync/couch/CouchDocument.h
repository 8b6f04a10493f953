// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace typlark::sync::couch {

// One document of the library's database as this computer knows it: its
// identity and revision (the system fields), its JSON body without the
// underscore fields, and the decoded bytes of its `payload.lzfse`
// attachment when it has one.
struct CouchDocument {
    std::string id;
    std::string rev;
    bool deleted = false;
    nlohmann::json body = nlohmann::json::object();
    std::optional<std::string> attachment;
    // The document names the attachment but its bytes did not come along.
    bool attachmentMissing = false;
};

} // namespace typlark::sync::couch
