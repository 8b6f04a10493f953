// SPDX-License-Identifier: GPL-3.0-or-later
#include "importers/TypinatorImporter.h"

// Hands the whole input to the data planner under a fixed file name; any crash or hang fails.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)typlark::importers::TypinatorImporter::planFromData(
        std::string_view(reinterpret_cast<const char*>(data), size), "Fuzz.typinatorset");
    return 0;
}
