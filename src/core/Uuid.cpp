// SPDX-License-Identifier: GPL-3.0-or-later
#include "Uuid.h"

#include <sys/random.h>

#include <random>

#include "HexDigit.h"

namespace typlark::core {

Uuid Uuid::random()
{
    // From the kernel, which needs no library state: ids are also made while
    // the process exits (the last save names its temporary file), after
    // libraries such as OpenSSL have torn theirs down.
    std::array<std::uint8_t, 16> b{};
    if (getrandom(b.data(), b.size(), 0) != static_cast<ssize_t>(b.size())) {
        std::random_device device;
        for (auto& byte : b) {
            byte = static_cast<std::uint8_t>(device());
        }
    }
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    return Uuid(b);
}

std::optional<Uuid> Uuid::fromString(std::string_view text)
{
    if (text.size() != 36) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 16> b{};
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            ++i;
            continue;
        }
        const int hi = hexDigitValue(text[i]);
        const int lo = hexDigitValue(text[i + 1]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        b[byte++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return Uuid(b);
}

std::string Uuid::toString() const
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < m_bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out += '-';
        }
        out += hex[m_bytes[i] >> 4];
        out += hex[m_bytes[i] & 15];
    }
    return out;
}

bool Uuid::isNil() const
{
    for (auto b : m_bytes) {
        if (b != 0) {
            return false;
        }
    }
    return true;
}

} // namespace typlark::core
