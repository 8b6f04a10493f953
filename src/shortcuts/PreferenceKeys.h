// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

// Preference keys that name a shortcut, in words.
namespace typlark::shortcuts::preferences {

// The prefix under which the Search Snippets recorder stores its shortcut
// ("GlobalShortcut_searchSnippets"); stripped from preference keys first.
inline constexpr std::string_view recorderKeyPrefix = "GlobalShortcut_";

// A preference key in words: "hotkeyShowMainWindow" -> "Show main window".
std::string readable(std::string_view key);

} // namespace typlark::shortcuts::preferences
