// SPDX-License-Identifier: GPL-3.0-or-later
#include "importers/CSVImporter.h"

// Parses each input twice, tab-separated and then comma-separated, so one corpus covers both;
// results are dropped and only crashes count.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)typlark::importers::CSVImporter::planFromText(bytes, "fuzz.tsv", '\t');
    (void)typlark::importers::CSVImporter::planFromText(bytes, "fuzz.csv", ',');
    return 0;
}
