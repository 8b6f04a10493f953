// SPDX-License-Identifier: GPL-3.0-or-later
#include "Schema.h"

#include <cmath>

#include "AtomicFile.h"
#include "JSONCoding.h"

namespace typlark::core::Schema {

namespace {

// Version 0 to 1: files from before the envelope hold the record at the top
// level, and group files from then call a snippet's abbreviation "trigger".
nlohmann::json step0(nlohmann::json object, FileKind kind)
{
    nlohmann::json payload;
    if (auto it = object.find("payload"); it != object.end() && it->is_object()) {
        payload = std::move(*it);
    } else {
        object.erase("schemaVersion");
        payload = std::move(object);
    }
    if (kind == FileKind::group) {
        if (auto snippets = payload.find("snippets"); snippets != payload.end() && snippets->is_array()) {
            bool allObjects = true;
            for (const auto& item : *snippets) {
                allObjects = allObjects && item.is_object();
            }
            if (allObjects) {
                for (auto& item : *snippets) {
                    auto trigger = item.find("trigger");
                    if (!item.contains("abbreviation") && trigger != item.end()) {
                        nlohmann::json value = std::move(*trigger);
                        item.erase("trigger");
                        item["abbreviation"] = std::move(value);
                    }
                }
            }
        }
    }
    nlohmann::json result = nlohmann::json::object();
    result["schemaVersion"] = 1;
    result["payload"] = std::move(payload);
    return result;
}

} // namespace

std::int64_t versionOf(const nlohmann::json& object)
{
    const auto it = object.find("schemaVersion");
    if (it == object.end()) {
        return 0;
    }
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(value);
    }
    if (it->is_number_integer()) {
        return it->get<std::int64_t>();
    }
    if (it->is_number_float()) {
        const double d = it->get<double>();
        constexpr double kLimit = 9223372036854775808.0; // 2^63
        if (std::isfinite(d) && std::trunc(d) == d && d > -kLimit && d < kLimit) {
            return static_cast<std::int64_t>(d);
        }
    }
    return 0;
}

nlohmann::json migrate(nlohmann::json object, std::int64_t version, FileKind kind)
{
    // No steps exist below 0; counting up through them one by one would only
    // rewrite "schemaVersion", so start at 0 (a huge negative number must
    // not spin here).
    for (std::int64_t v = std::max<std::int64_t>(version, 0); v < current; ++v) {
        if (v == 0) {
            object = step0(std::move(object), kind);
        }
        object["schemaVersion"] = v + 1;
    }
    return object;
}

Result<nlohmann::json, StoreError> upgrade(std::string_view bytes, FileKind kind, const std::filesystem::path& source)
{
    auto parsed = JSONCoding::parse(bytes);
    if (!parsed) {
        return StoreError::notJson(source, parsed.error().detail);
    }
    nlohmann::json object = std::move(parsed).value();
    if (object.is_array()) {
        return StoreError::notAnObject(source);
    }
    if (!object.is_object()) {
        // As strict JSON readers do, a lone string or number is no document.
        return StoreError::notJson(source, "the top level is neither an object nor an array");
    }
    const std::int64_t version = versionOf(object);
    if (version > current) {
        return StoreError::newerThanThisApp(source, version, current);
    }
    if (version < current) {
        object = migrate(std::move(object), version, kind);
    }
    return object;
}

Result<std::string, StoreError> readBytes(const std::filesystem::path& file)
{
    // A pipe or a link to a device in the library must not hang the start.
    return AtomicFile::readRegular(file);
}

} // namespace typlark::core::Schema
