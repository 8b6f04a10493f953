// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Date.h"
#include "DecodeError.h"
#include "RawEnum.h"
#include "Result.h"

namespace typlark::core {

// Automatic update checks and downloads.
struct UpdateSettings {
    enum class Channel { stable, beta };

    bool automaticallyChecks = true;
    bool automaticallyDownloads = false; // only while checks are on
    Channel channel = Channel::stable;
    std::optional<Date> lastCheck;

    // lastCheck is optional and left out when absent; the rest is required.
    nlohmann::json toJson() const;
    static Result<UpdateSettings, DecodeError> fromJson(const nlohmann::json& value);

    bool operator==(const UpdateSettings&) const = default;
};

template <> struct EnumTraits<UpdateSettings::Channel> {
    static constexpr std::array cases{UpdateSettings::Channel::stable, UpdateSettings::Channel::beta};
};

std::string_view toRaw(UpdateSettings::Channel channel);
std::string_view word(UpdateSettings::Channel channel);

} // namespace typlark::core
