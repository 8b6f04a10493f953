// SPDX-License-Identifier: GPL-3.0-or-later
#include "Importers.h"

#include "AlfredImporter.h"
#include "CSVImporter.h"
#include "EspansoImporter.h"
#include "InputFile.h"
#include "TextExpanderImporter.h"
#include "TextReplacementImporter.h"
#include "TypinatorImporter.h"
#include "TyplarkImporter.h"

namespace typlark::importers {

const std::vector<const Importer*>& Importers::all()
{
    // Readers keep no state: one constant instance each serves every thread.
    // Typlark's own export first: every other .json goes to TextExpander's.
    static const TyplarkImporter typlark;
    static const TextExpanderImporter textExpander;
    static const TypinatorImporter typinator;
    static const EspansoImporter espanso;
    static const AlfredImporter alfred;
    static const TextReplacementImporter textReplacements;
    static const CSVImporter csv;
    static const std::vector<const Importer*> readers{&typlark, &textExpander,     &typinator, &espanso,
                                                      &alfred,  &textReplacements, &csv};
    return readers;
}

const Importer* Importers::importer(const std::filesystem::path& url)
{
    for (const Importer* reader : all()) {
        if (reader->canImport(url)) {
            return reader;
        }
    }
    return nullptr;
}

PlanResult Importers::plan(const std::filesystem::path& url)
{
    if (const Importer* reader = importer(url)) {
        return reader->plan(url);
    }
    return ImportError::notThisFormat(input::nameOf(url));
}

} // namespace typlark::importers
