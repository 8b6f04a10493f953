// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace typlark::app {

// The pages of the settings window, in rail order. The raw value names the
// page in links (typlark://settings/<raw>), open requests and the update
// receipt; the title may differ from it.
enum class SettingsTab { general, expansion, appearance, apps, suggestions, permissions, sync, advanced, about };

namespace SettingsTabs {

inline constexpr std::array<SettingsTab, 9> all{
    SettingsTab::general, SettingsTab::expansion,   SettingsTab::appearance,
    SettingsTab::apps,    SettingsTab::suggestions, SettingsTab::permissions,
    SettingsTab::sync,    SettingsTab::advanced,    SettingsTab::about};

std::string_view toRaw(SettingsTab tab);
// Exactly a raw value (case-sensitive); none for anything else.
std::optional<SettingsTab> fromRaw(std::string_view raw);
// The tab a loose word stands for: lower-cased, only its letters kept, then
// "update(s)" for About, else a raw value or a title reduced the same way.
std::optional<SettingsTab> named(std::string_view word);
QString title(SettingsTab tab);
// The symbol name shown in the rail (see ui::SymbolIcons).
QString symbol(SettingsTab tab);
// One sentence for the page's footer.
QString summary(SettingsTab tab);
// The page guide's sentences, Markdown with in-app links.
QStringList instructions(SettingsTab tab);
// Other pages worth a look, in order; never the tab itself.
std::vector<SettingsTab> related(SettingsTab tab);

} // namespace SettingsTabs

} // namespace typlark::app
