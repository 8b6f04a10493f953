// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "app/editor/sheets/SheetServices.h"
#include "core/Settings.h"
#include "core/SnippetGroup.h"
#include "core/Terminators.h"
#include "core/Uuid.h"

namespace typlark::app {

// One of the four expansion keys a group can answer to on its own.
struct KeyToggle {
    std::string_view name;
    bool core::Terminators::*flag;
};

// "Tab", "Space", "Return", "Punctuation", as the Expansion settings list them.
const std::array<KeyToggle, 4>& groupKeyToggles();

// The group settings sheet's reads and writes. There is no working copy:
// every read looks the group up, every write stores the whole group at once
// and rebuilds the matcher, so the next keystroke already sees it.
class GroupSettingsBinding {
public:
    GroupSettingsBinding(SheetServices services, core::Uuid groupID);

    const core::Uuid& groupID() const { return m_groupID; }
    bool exists() const;
    // The stored group; a group of defaults when it has left the library.
    core::SnippetGroup read() const;
    const core::Settings& settings() const;

    // Changes the stored group and rebuilds the matcher; nothing when the
    // group has gone. Values are stored as given, an empty name too.
    void write(const std::function<void(core::SnippetGroup&)>& change);

    void setName(std::string name);
    void setPrefixMode(core::PrefixMode mode);
    void setPrefix(std::string prefix);
    void setTiming(core::ExpansionTiming timing);
    void setCaseMode(core::CaseMode mode);
    void setPlainTextOnly(bool on);
    // True: the library's keys (the group holds none). False: a copy of the
    // library's keys, custom characters included, for the group to change.
    void setUsesLibraryKeys(bool library);
    // One flag of the keys as the sheet drew them, stored on the group.
    void setOwnKey(const core::Terminators& drawn, bool core::Terminators::*flag, bool on);
    // Appended unless listed already.
    void addExcluded(const std::string& appID);
    // Every equal entry goes.
    void removeExcluded(const std::string& appID);

private:
    SheetServices m_services;
    core::Uuid m_groupID;
};

// "Type ;sig to fire it.": the first non-empty abbreviation of the group
// (else "sig") behind the prefix a snippet of the group gets.
std::string prefixDetail(const core::SnippetGroup& group, const core::Settings& settings);
// "No snippet here carries formatting.", "1 snippet here carries
// formatting.", "3 snippets here carry formatting."
std::string richTextDetail(const core::SnippetGroup& group);
// "Global (;)", or "Global (none set)" for an empty global prefix.
std::string globalPrefixTitle(const core::Settings& settings);
// "Settings: Tab or Space".
std::string libraryKeysTitle(const core::Settings& settings);
// The Markdown detail of the expansion keys row, key names as key caps.
std::string libraryKeysDetail(const core::Settings& settings);

} // namespace typlark::app
