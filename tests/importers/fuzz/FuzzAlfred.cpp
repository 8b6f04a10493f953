// SPDX-License-Identifier: GPL-3.0-or-later
// Archives and JSON files: a zip starts with "PK".
#include "importers/AlfredImporter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using typlark::importers::AlfredImporter;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.starts_with("PK")) {
        (void)AlfredImporter::planFromArchive(bytes, "Fuzz.alfredsnippets");
    } else {
        (void)AlfredImporter::planFromJSON(bytes, "fuzz.json");
    }
    return 0;
}
