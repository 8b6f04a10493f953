// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

#include "DecodeError.h"
#include "RawEnum.h"
#include "Result.h"

namespace typlark::core {

// Look of the application's own windows and of the editor.
struct AppearanceSettings {
    enum class Theme { system, light, dark };

    // Default for editorFontSize in points, kept public so other code can reset the size to it.
    static constexpr double defaultFontSize = 15.0;

    Theme theme = Theme::system;
    double editorFontSize = defaultFontSize; // points
    bool editorMonospaced = false;
    bool showCountInMenuBar = false;
    bool highlightTokens = true;

    // All five keys required on reading.
    nlohmann::json toJson() const;
    static Result<AppearanceSettings, DecodeError> fromJson(const nlohmann::json& value);

    bool operator==(const AppearanceSettings&) const = default;
};

// Lists each Theme case for the generic code in RawEnum.h. A case added to Theme and not listed
// here is missing from that list.
template <> struct EnumTraits<AppearanceSettings::Theme> {
    static constexpr std::array cases{AppearanceSettings::Theme::system, AppearanceSettings::Theme::light,
                                      AppearanceSettings::Theme::dark};
};

std::string_view toRaw(AppearanceSettings::Theme theme);
std::string_view word(AppearanceSettings::Theme theme);

} // namespace typlark::core
