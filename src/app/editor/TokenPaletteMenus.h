// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace typlark::app {

// A menu row of the token palette: the title shown and the template text
// inserted (a caret marker "‸" says where the caret goes).
struct TokenMenuRow {
    std::string title;
    std::string templateText;
    bool operator==(const TokenMenuRow&) const = default;
};
using PaletteSection = std::vector<TokenMenuRow>;
using PaletteMenu = std::vector<PaletteSection>;

const PaletteMenu& fillInMenu();
const PaletteMenu& dateMenu();
const PaletteMenu& keyMenu();
const PaletteMenu& clipboardMenu();

// The clipboard menu for a list of modifier names: "As copied", then one row
// per name, titled by its words or by the name with a capital first letter.
PaletteMenu clipboardMenu(const std::vector<std::string>& modifierNames);

} // namespace typlark::app
