// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "DecodeError.h"
#include "JSONCoding.h"
#include "Result.h"

namespace typlark::core {

// The envelope of every library data file: { "payload": ..., "schemaVersion": n }.
// Payload types provide `nlohmann::json toJson() const` and
// `static Result<Payload, DecodeError> fromJson(const nlohmann::json&)`.
template <typename Payload> struct Document {
    std::int64_t schemaVersion = 0;
    Payload payload;

    Document(std::int64_t version, Payload value)
        : schemaVersion(version)
        , payload(std::move(value))
    {
    }

    // Key order in the object does not matter, because JSONCoding::encode writes the keys sorted.
    nlohmann::json toJson() const { return envelope(schemaVersion, payload); }

    // The file's text in the shared form (sorted keys, pretty printed).
    std::string encode() const { return JSONCoding::encode(toJson()); }
    // The same for a payload held elsewhere, which a large group is not
    // copied into a document for.
    static std::string encode(std::int64_t version, const Payload& value)
    {
        return JSONCoding::encode(envelope(version, value));
    }

    // Both keys are required.
    static Result<Document, DecodeError> fromJson(const nlohmann::json& value)
    {
        if (!value.is_object()) {
            // The checks run in a fixed order: shape, version, then payload. Only the first
            // problem is reported.
            return DecodeError::wrongType("an object", typeNounOf(value));
        }
        const auto version = value.find("schemaVersion");
        // A null "schemaVersion" counts as missing.
        if (version == value.end() || version->is_null()) {
            return DecodeError::missing("schemaVersion");
        }
        // A float is accepted when it has no fraction, so 3.0 is read as 3 and 3.5 is refused. The
        // bound on its size keeps the later cast within std::int64_t.
        const bool whole = version->is_number_integer()
            || (version->is_number_float()
                && std::trunc(version->template get<double>()) == version->template get<double>()
                && std::abs(version->template get<double>()) < 9.2e18);
        if (!whole) {
            return DecodeError::wrongType("an integer", typeNounOf(*version)).inKey("schemaVersion");
        }
        const auto payload = value.find("payload");
        if (payload == value.end() || payload->is_null()) {
            return DecodeError::missing("payload");
        }
        // The payload is decoded only after the version has passed its checks.
        auto decoded = Payload::fromJson(*payload);
        if (!decoded) {
            // Payload errors gain the "payload" prefix, so "snippets[2].timing" becomes
            // "payload.snippets[2].timing".
            return decoded.error().inKey("payload");
        }
        // Whole floats are cast, and integers are read directly.
        const std::int64_t number = version->is_number_float()
            ? static_cast<std::int64_t>(version->template get<double>())
            : version->template get<std::int64_t>();
        return Document(number, std::move(decoded).value());
    }

    bool operator==(const Document&) const = default;

private:
    static nlohmann::json envelope(std::int64_t version, const Payload& value)
    {
        nlohmann::json object = nlohmann::json::object();
        object["payload"] = value.toJson();
        object["schemaVersion"] = version;
        return object;
    }

    // Every numeric kind, integer, unsigned or float, is named "a number", as is any remaining
    // value type.
    static std::string typeNounOf(const nlohmann::json& value)
    {
        switch (value.type()) {
        case nlohmann::json::value_t::object:
            return "an object";
        case nlohmann::json::value_t::array:
            return "an array";
        case nlohmann::json::value_t::string:
            return "a string";
        case nlohmann::json::value_t::boolean:
            return "a Boolean";
        case nlohmann::json::value_t::null:
            return "null";
        default:
            return "a number";
        }
    }
};

} // namespace typlark::core
