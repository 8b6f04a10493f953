// SPDX-License-Identifier: GPL-3.0-or-later
// Raw values and labels of the small enumerations that say how a trigger is
// typed.
#include "CaseMode.h"
#include "ExpansionTiming.h"
#include "PrefixMode.h"

namespace typlark::core {

// toRaw is the stored spelling, while word and phrase are for display. Each function returns an
// empty view for a value outside the enumerators.
std::string_view toRaw(ExpansionTiming timing)
{
    switch (timing) {
    case ExpansionTiming::immediately:
        return "immediately";
    case ExpansionTiming::delimiter:
        return "delimiter";
    case ExpansionTiming::dropDelimiter:
        return "dropDelimiter";
    }
    return {};
}

// word gives the short label for compact controls.
std::string_view word(ExpansionTiming timing)
{
    switch (timing) {
    case ExpansionTiming::immediately:
        return "As typed";
    case ExpansionTiming::delimiter:
        return "On key";
    case ExpansionTiming::dropDelimiter:
        return "On key, drop it";
    }
    return {};
}

// phrase gives the longer form, written to stand alone as a description of the timing.
std::string_view phrase(ExpansionTiming timing)
{
    switch (timing) {
    case ExpansionTiming::immediately:
        return "As soon as it is typed";
    case ExpansionTiming::delimiter:
        return "On an expansion key";
    case ExpansionTiming::dropDelimiter:
        return "On an expansion key, dropping it";
    }
    return {};
}

// These raw spellings are what gets written for a case mode, so changing one changes the stored
// text.
std::string_view toRaw(CaseMode mode)
{
    switch (mode) {
    case CaseMode::sensitive:
        return "sensitive";
    case CaseMode::ignore:
        return "ignore";
    case CaseMode::adapt:
        return "adapt";
    }
    return {};
}

// The labels describe the effect rather than repeating the raw names.
std::string_view word(CaseMode mode)
{
    switch (mode) {
    case CaseMode::sensitive:
        return "Exact case";
    case CaseMode::ignore:
        return "Any case";
    case CaseMode::adapt:
        return "Match capitals";
    }
    return {};
}

std::string_view phrase(CaseMode mode)
{
    switch (mode) {
    case CaseMode::sensitive:
        return "Only the exact case fires it";
    case CaseMode::ignore:
        return "Any case fires it";
    case CaseMode::adapt:
        return "Any case, and capitals carry over";
    }
    return {};
}

// The raw names of the prefix modes. PrefixMode::global is spelled "global", not "Global prefix".
std::string_view toRaw(PrefixMode mode)
{
    switch (mode) {
    case PrefixMode::global:
        return "global";
    case PrefixMode::none:
        return "none";
    case PrefixMode::custom:
        return "custom";
    }
    return {};
}

// The short labels for the prefix modes, used for display only.
std::string_view word(PrefixMode mode)
{
    switch (mode) {
    case PrefixMode::global:
        return "Global prefix";
    case PrefixMode::none:
        return "No prefix";
    case PrefixMode::custom:
        return "Its own prefix";
    }
    return {};
}

} // namespace typlark::core
