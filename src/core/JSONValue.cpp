// SPDX-License-Identifier: GPL-3.0-or-later
#include "JSONValue.h"

namespace typlark::core {

ExtraKeys unknownFields(const JSONValue& object, const std::set<std::string_view>& known)
{
    ExtraKeys extra;
    // Anything that is not an object gives an empty map rather than failing.
    if (!object.is_object()) {
        return extra;
    }
    for (const auto& [key, value] : object.items()) {
        if (!known.contains(key)) {
            extra.emplace(key, value);
        }
    }
    return extra;
}

void encodeUnknownFields(JSONValue& object, const ExtraKeys& extra)
{
    for (const auto& [key, value] : extra) {
        // operator[] replaces a key that is already present, so unknown keys written last override
        // known keys of the same name.
        object[key] = value;
    }
}

} // namespace typlark::core
