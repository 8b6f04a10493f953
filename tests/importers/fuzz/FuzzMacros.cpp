// SPDX-License-Identifier: GPL-3.0-or-later
#include "importers/TextExpanderMacros.h"
#include "importers/TypinatorImporter.h"

// Runs the same text through both translators and the strftime conversion; results are dropped, so
// only crashes, sanitizer reports and hangs count.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)typlark::importers::TextExpanderMacros::translate(text);
    (void)typlark::importers::TextExpanderMacros::strftime(text);
    (void)typlark::importers::TypinatorMacros::translate(text);
    return 0;
}
