// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Date.h"
#include "Snippet.h"
#include "SnippetGroup.h"
#include "Uuid.h"

// The read-only snippet packs that ship with the application. An installed
// pack is a read-only group whose packID names the pack; its snippets carry
// ids derived from the pack id and abbreviation, the same on every install.
namespace typlark::core::BuiltInPacks {

struct Pack {
    std::string id; // stored in the installed group's packID
    std::string name;
    std::string summary;
    std::string symbol; // icon name
    std::vector<Snippet> snippets;

    std::size_t count() const { return snippets.size(); }
    bool operator==(const Pack&) const = default;
};

// Built once, on first use, then immutable; safe from any thread.
const Pack& dates();
const Pack& markdown();
const Pack& symbols();
const Pack& html();
const Pack& lorem();
// The five packs in the order the packs sheet lists them.
const std::vector<Pack>& all();
// The pack with exactly that id.
std::optional<Pack> pack(std::string_view id);

// A new read-only group holding the pack's snippets, with a fresh id.
SnippetGroup group(const Pack& pack, std::int64_t order, Date now);

// A deterministic UUID for a text (two 64-bit hashes of its UTF-8 bytes,
// version 4 and variant bits set).
Uuid stableID(std::string_view text);

} // namespace typlark::core::BuiltInPacks
