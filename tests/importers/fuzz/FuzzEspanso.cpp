// SPDX-License-Identifier: GPL-3.0-or-later
#include "importers/EspansoImporter.h"

// Hands the raw bytes over as one file named base.yml; only a crash, sanitizer report or hang
// counts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)typlark::importers::EspansoImporter::planFromText(std::string_view(reinterpret_cast<const char*>(data), size),
                                                            "base.yml");
    return 0;
}
