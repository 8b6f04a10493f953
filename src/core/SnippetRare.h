// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AIRequest.h"
#include "Base64.h"
#include "Date.h"
#include "FormField.h"
#include "JSONValue.h"
#include "OutOfLine.h"
#include "RareField.h"
#include "SnippetScript.h"
#include "Terminators.h"

namespace typlark::core {

// The fields of a snippet that nearly every snippet leaves empty, kept
// together out of line: a snippet holds one pointer for all of them, and a
// side record only while one of them is set.
struct SnippetRare {
    // Most snippets of a large library have never been expanded.
    std::int64_t expansionCount = 0;
    std::optional<Date> lastExpandedAt;
    RareField<std::vector<std::string>> tags;
    RareField<std::string> notes;
    RareField<std::string> customPrefix;
    OutOfLine<Terminators> terminators;
    RareField<std::vector<FormField>> fields;
    OutOfLine<Bytes> richText; // RTF, only for a snippet that carries formatting
    OutOfLine<SnippetScript> script;
    OutOfLine<AIRequest> ai;
    RareField<ExtraKeys> extra; // keys of its JSON object this version does not know

    // Nothing set: a snippet keeps no side record for it.
    bool empty() const
    {
        return expansionCount == 0 && !lastExpandedAt && tags.empty() && notes.empty() && customPrefix.empty()
            && !terminators && fields.empty() && !richText && !script && !ai && extra.empty();
    }

    bool operator==(const SnippetRare&) const = default;
};

} // namespace typlark::core
