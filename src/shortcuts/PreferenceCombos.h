// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "KeyCombo.h"

typedef void* plist_t;

// Finding shortcuts inside other applications' preference values: property
// lists (also nested as data), JSON texts, and the dictionaries in them that
// hold a key code and modifiers.
namespace typlark::shortcuts::preferences {

// Nesting deeper than this is not searched (and a file nesting deeper is not
// parsed at all).
constexpr int maxDepth = 64;
// Data values this large or larger are not parsed.
constexpr std::size_t maxDataBytes = 200'000;

// The prefix under which the Search Snippets recorder stores its shortcut
// ("GlobalShortcut_searchSnippets"); stripped from preference keys first.
inline constexpr std::string_view recorderKeyPrefix = "GlobalShortcut_";

struct Found {
    KeyCombo combo;
    std::optional<std::string> label;
};

struct PlistDeleter {
    void operator()(void* node) const;
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// A property list from bytes, none when it does not parse or nests deeper
// than maxDepth.
PlistPtr parsePlist(std::string_view bytes);

// A preference key in words: "hotkeyShowMainWindow" -> "Show main window".
std::string readable(std::string_view key);

// A number or decimal text as an unsigned 32-bit value.
std::optional<std::uint32_t> number(plist_t node);
std::optional<std::uint32_t> number(const nlohmann::json* value);

// The combination one dictionary holds, if any.
std::optional<KeyCombo> combo(plist_t dictionary);
std::optional<KeyCombo> combo(const nlohmann::json& object);

// Every combination found in a preference value stored under `key`.
std::vector<Found> combos(plist_t value, std::string_view key, int depth = 0);
std::vector<Found> jsonCombos(const nlohmann::json& value, int depth = 0);

} // namespace typlark::shortcuts::preferences
