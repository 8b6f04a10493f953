// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "core/Snippet.h"

namespace typlark::app {

// The fields of a snippet the editor's detail pane edits, one bit each. A
// commit carries only these, and only the ones edited, onto the stored
// snippet.
namespace draftField {
constexpr std::uint8_t content = 1 << 0;
constexpr std::uint8_t label = 1 << 1;
constexpr std::uint8_t abbreviation = 1 << 2;
constexpr std::uint8_t timing = 1 << 3;
constexpr std::uint8_t caseMode = 1 << 4;
constexpr std::uint8_t prefixMode = 1 << 5;
constexpr std::uint8_t customPrefix = 1 << 6;
} // namespace draftField

// The editable fields that differ between two states of a draft.
inline std::uint8_t editedFields(const core::Snippet& before, const core::Snippet& after)
{
    std::uint8_t bits = 0;
    bits |= before.content != after.content ? draftField::content : 0;
    bits |= before.label != after.label ? draftField::label : 0;
    bits |= before.abbreviation != after.abbreviation ? draftField::abbreviation : 0;
    bits |= before.timing != after.timing ? draftField::timing : 0;
    bits |= before.caseMode != after.caseMode ? draftField::caseMode : 0;
    bits |= before.prefixMode != after.prefixMode ? draftField::prefixMode : 0;
    bits |= before.customPrefix() != after.customPrefix() ? draftField::customPrefix : 0;
    return bits;
}

// Copies the named fields of the draft onto the target.
inline void applyDraftFields(const core::Snippet& draft, core::Snippet& target, std::uint8_t fields)
{
    if (fields & draftField::content) {
        target.content = draft.content;
    }
    if (fields & draftField::label) {
        target.label = draft.label;
    }
    if (fields & draftField::abbreviation) {
        target.abbreviation = draft.abbreviation;
    }
    if (fields & draftField::timing) {
        target.timing = draft.timing;
    }
    if (fields & draftField::caseMode) {
        target.caseMode = draft.caseMode;
    }
    if (fields & draftField::prefixMode) {
        target.prefixMode = draft.prefixMode;
    }
    if ((fields & draftField::customPrefix) && target.customPrefix() != draft.customPrefix()) {
        target.rare().customPrefix = draft.customPrefix();
    }
}

} // namespace typlark::app
