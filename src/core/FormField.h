// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "DecodeError.h"
#include "RawEnum.h"
#include "Result.h"

namespace typlark::core {

// One field of the fill-in form shown before a snippet expands. Fields a
// kind does not use are kept and written all the same.
struct FormField {
    enum class Kind { text, area, popup, date, toggle, section };

    std::string name; // the fill-in name the content uses; also the label
    Kind kind = Kind::text;
    std::string defaultValue;
    std::vector<std::string> choices;
    std::string dateFormat; // empty: the date token's default format
    bool on = false;
    std::string hint;

    // The value the form starts with for a popup: defaultValue when set, else
    // the first choice, else empty.
    std::string initialChoice() const;

    // Every key required on reading and always written; unknown keys dropped.
    nlohmann::json toJson() const;
    static Result<FormField, DecodeError> fromJson(const nlohmann::json& value);

    bool operator==(const FormField&) const = default;
};

template <> struct EnumTraits<FormField::Kind> {
    static constexpr std::array cases{FormField::Kind::text, FormField::Kind::area,   FormField::Kind::popup,
                                      FormField::Kind::date, FormField::Kind::toggle, FormField::Kind::section};
};

std::string_view toRaw(FormField::Kind kind);
std::string_view word(FormField::Kind kind);

} // namespace typlark::core
