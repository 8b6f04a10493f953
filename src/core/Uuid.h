// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace typlark::core {

// A 128-bit identifier, written upper-case ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")
// and read in any case.
class Uuid {
public:
    Uuid() = default; // the nil UUID
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes)
        : m_bytes(bytes)
    {
    }

    // Fills 16 bytes from the kernel, falling back to std::random_device, then sets the version-4
    // and variant bits.
    static Uuid random();
    // Accepts exactly 36 characters with '-' at offsets 8, 13, 18 and 23 and hex digit pairs
    // elsewhere; anything else gives no value.
    static std::optional<Uuid> fromString(std::string_view text);

    std::string toString() const;
    bool isNil() const;
    const std::array<std::uint8_t, 16>& bytes() const { return m_bytes; }

    // The defaulted comparison orders UUIDs by their bytes, first byte most significant.
    auto operator<=>(const Uuid&) const = default;

private:
    std::array<std::uint8_t, 16> m_bytes{};
};

} // namespace typlark::core

template <> struct std::hash<typlark::core::Uuid> {
    std::size_t operator()(const typlark::core::Uuid& id) const noexcept
    {
        std::size_t h = 0;
        for (auto b : id.bytes()) {
            // A base-131 polynomial over the 16 bytes; unsigned arithmetic wraps on overflow. For
            // example, bytes 1 then 2 give 1 × 131 + 2 = 133 after the first two steps.
            h = h * 131 + b;
        }
        return h;
    }
};
