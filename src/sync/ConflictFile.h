// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Date.h"
#include "core/Result.h"
#include "core/SnippetGroup.h"
#include "core/Uuid.h"

// The files that keep set-aside versions: "<UUID>.conflict-<stamp>.json",
// holding the group envelope with only the losing snippets. A second file of
// one group within the same second gets "-2" after the stamp ("-3", ...), so
// it never replaces the first; the stamp is always the 19 characters after
// ".conflict-".
namespace typlark::sync::ConflictFile {

inline constexpr std::string_view marker = ".conflict-";
inline constexpr std::size_t stampLength = 19;

// The name of the sequence-th file of the group in one second (from 1).
std::string name(const core::Uuid& groupID, core::Date at, int sequence = 1);
// The stamp of a conflict file name; none when the name is not one.
std::optional<std::string> stampOf(std::string_view fileName);
// The group a conflict file belongs to.
std::optional<core::Uuid> groupOf(std::string_view fileName);

// Writes the set-aside group as a new file in the folder (created when
// missing); never replaces a file. The path written, or none.
std::optional<std::filesystem::path> write(const core::SnippetGroup& setAside, const std::filesystem::path& folder,
                                           core::Date at);

// The conflict files of the folder, those of one group together, oldest
// first. A folder that cannot be listed has none.
std::vector<std::filesystem::path> list(const std::filesystem::path& folder);

} // namespace typlark::sync::ConflictFile
