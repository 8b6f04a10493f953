// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string_view>

#include "RawEnum.h"

namespace typlark::core {

// What the editor's lists sort by.
enum class SortKey { name, abbreviation, created, modified, used, lastUsed };

template <> struct EnumTraits<SortKey> {
    static constexpr std::array cases{SortKey::name,     SortKey::abbreviation, SortKey::created,
                                      SortKey::modified, SortKey::used,         SortKey::lastUsed};
};

std::string_view toRaw(SortKey key);
std::string_view word(SortKey key);
bool isDate(SortKey key);
// The natural direction: ascending for the text keys, newest or most used
// first for the others.
bool defaultAscending(SortKey key);
// The label of a direction of the key ("A to Z", "Newest First").
std::string_view directionWord(SortKey key, bool ascending);

// The two sortable lists of the editor; the raw values key the settings'
// "sort" object.
enum class SortColumn { groups, snippets };

template <> struct EnumTraits<SortColumn> {
    static constexpr std::array cases{SortColumn::groups, SortColumn::snippets};
};

std::string_view toRaw(SortColumn column);

} // namespace typlark::core
