// SPDX-License-Identifier: GPL-3.0-or-later
#include "importers/TyplarkImporter.h"

// Plans an import from the bytes as snippet text under a fixed file name; only crashes and hangs
// fail.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)typlark::importers::TyplarkImporter::planFromText(std::string_view(reinterpret_cast<const char*>(data), size),
                                                            "Typlark snippets.json");
    return 0;
}
