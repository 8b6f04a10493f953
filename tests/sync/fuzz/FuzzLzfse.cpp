// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sync/lzfse/Lzfse.h"

// Any bytes must decode or fail without reading outside the input; and
// whatever the encoder writes must decode to what it was given.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)typlark::sync::lzfse::decode(bytes, 1 << 20);
    const auto back = typlark::sync::lzfse::decode(typlark::sync::lzfse::encode(bytes));
    if (!back.ok() || *back != bytes) {
        std::abort();
    }
    return 0;
}
