// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tokens/RenderContext.h"

namespace typlark::tokens {

// `{date ...}` and `{time ...}`: shift words such as "+1d" or "-2h", then a
// date pattern (Unicode date field symbols, "yyyy-MM-dd").
class DateToken {
public:
    DateToken() = delete;

    enum class Component { second, minute, hour, day, month, year };

    struct Shift {
        Component component;
        std::int64_t amount;
        bool operator==(const Shift&) const = default;
    };

    // The date `now` shifted by the shift words of `argument` in the order
    // written and formatted with its other words (or `defaultFormat` when there
    // are none), in the context's calendar and time zone, with English names.
    static std::string render(std::string_view argument, std::string_view defaultFormat, const RenderContext& context);

    // The shift one word stands for: "+" or "-", a decimal integer, and one of
    // the units s m h d w M y. No value for any other word (it is a format word)
    // and for amounts beyond a 64-bit integer.
    static std::optional<Shift> shift(std::string_view word);
};

} // namespace typlark::tokens
