// SPDX-License-Identifier: GPL-3.0-or-later
// The TextExpander reader's three paths; the first byte picks one.
#include <string>

#include "importers/TextExpanderImporter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using typlark::importers::TextExpanderImporter;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    switch (size == 0 ? 0 : data[0] % 3) {
    case 0:
        (void)TextExpanderImporter::planFromPlist(bytes, "Fuzz");
        break;
    case 1:
        (void)TextExpanderImporter::planFromCSV(bytes, "fuzz.csv");
        break;
    default:
        (void)TextExpanderImporter::planFromJSON(bytes, "fuzz.json");
        break;
    }
    // Whole files too, as the seeds are: a property list must start at 0.
    (void)TextExpanderImporter::planFromPlist(bytes, "Fuzz");
    return 0;
}
