// SPDX-License-Identifier: GPL-3.0-or-later
#include "Sha256.h"

#include <array>

#include <openssl/sha.h>

namespace typlark::core {

std::string sha256Hex(std::string_view bytes)
{
    // Zero-initialised buffer that OpenSSL's one-shot SHA256() fills with the 32-byte digest.
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(digest.size() * 2);
    // Each byte becomes two digits, high nibble first: 0xA7 gives "a7", so 32 bytes give 64
    // characters.
    for (unsigned char b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

} // namespace typlark::core
