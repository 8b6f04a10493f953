// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/SettingsTab.h"

namespace typlark::app::SettingsTabs {

std::string_view toRaw(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return "general";
    case SettingsTab::expansion:
        return "expansion";
    case SettingsTab::appearance:
        return "appearance";
    case SettingsTab::apps:
        return "apps";
    case SettingsTab::suggestions:
        return "suggestions";
    case SettingsTab::permissions:
        return "permissions";
    case SettingsTab::sync:
        return "sync";
    case SettingsTab::advanced:
        return "advanced";
    case SettingsTab::about:
        return "about";
    }
    return {};
}

std::optional<SettingsTab> fromRaw(std::string_view raw)
{
    // This is an exact, case-sensitive match against the raw id: "sync" gives sync, but "Sync"
    // gives nothing.
    for (const SettingsTab tab : all) {
        if (toRaw(tab) == raw) {
            return tab;
        }
    }
    return std::nullopt;
}

namespace {

// Lower-cased (full Unicode) and only its letters.
QString letters(const QString& word)
{
    QString out;
    // Lowering the whole string first applies full Unicode case mapping, and the filter then drops
    // spaces, digits and punctuation: "Editor & Tray" becomes "editortray".
    const QString lowered = word.toLower();
    for (const QChar c : lowered) {
        if (c.isLetter()) {
            out.append(c);
        }
    }
    return out;
}

} // namespace

std::optional<SettingsTab> named(std::string_view word)
{
    // The view need not end in a nul, so its size is passed along explicitly.
    const QString key = letters(QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size())));
    // A word with no letters at all, such as "&&" or "42", names no tab.
    if (key.isEmpty()) {
        return std::nullopt;
    }
    // The update settings live on the About page.
    if (key == QLatin1String("updates") || key == QLatin1String("update")) {
        return SettingsTab::about;
    }
    // The page's earlier title, which links written before still use.
    if (key == QLatin1String("editormenubar")) {
        return SettingsTab::appearance;
    }
    // The aliases above are tried before this loop. Each tab then matches by its raw id or by its
    // title's letters: "scripts & ai" and "advanced" both give advanced, and "Editor-Tray" gives
    // appearance.
    for (const SettingsTab tab : all) {
        if (key == QLatin1String(toRaw(tab).data(), static_cast<qsizetype>(toRaw(tab).size()))
            || key == letters(title(tab))) {
            return tab;
        }
    }
    // Any other word, such as "settings", gives nothing.
    return std::nullopt;
}

// These are the page titles shown to the user. named() matches their letters, so renaming a title
// changes which words reach a page unless the old title is kept as an alias.
QString title(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("General");
    case SettingsTab::expansion:
        return QStringLiteral("Expansion");
    case SettingsTab::appearance:
        // The raw id "appearance", this title and the alias "editormenubar" all reach this page
        // through named().
        return QStringLiteral("Editor & Tray");
    case SettingsTab::apps:
        return QStringLiteral("Apps");
    case SettingsTab::suggestions:
        return QStringLiteral("Suggestions");
    case SettingsTab::permissions:
        return QStringLiteral("Permissions");
    case SettingsTab::sync:
        return QStringLiteral("Sync");
    case SettingsTab::advanced:
        // Title and raw id differ here; named() accepts both "advanced" and the title's letters
        // "scriptsai".
        return QStringLiteral("Scripts & AI");
    case SettingsTab::about:
        return QStringLiteral("About");
    }
    return {};
}

// Each tab has a symbol name, returned as text; a value outside the enum gives an empty string.
QString symbol(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("gearshape");
    case SettingsTab::expansion:
        return QStringLiteral("text.badge.checkmark");
    case SettingsTab::appearance:
        return QStringLiteral("character.cursor.ibeam");
    case SettingsTab::apps:
        return QStringLiteral("app.badge");
    case SettingsTab::suggestions:
        return QStringLiteral("lightbulb");
    case SettingsTab::permissions:
        return QStringLiteral("lock.shield");
    case SettingsTab::sync:
        return QStringLiteral("arrow.triangle.2.circlepath");
    case SettingsTab::advanced:
        return QStringLiteral("terminal");
    case SettingsTab::about:
        return QStringLiteral("info.circle");
    }
    return {};
}

// Each tab gets a single plain-text sentence with no links, unlike instructions().
QString summary(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("Startup, how Typlark looks, feedback after each expansion, and the search shortcut.");
    case SettingsTab::expansion:
        return QStringLiteral("The prefix, the keys that fire a snippet, new-group defaults, and the log.");
    case SettingsTab::appearance:
        return QStringLiteral("The snippet editor's text, and the count beside the tray mark.");
    case SettingsTab::apps:
        return QStringLiteral("Where snippets expand, and how text goes in for a particular app.");
    case SettingsTab::suggestions:
        return QStringLiteral("Phrases you type again and again, offered as snippets.");
    case SettingsTab::permissions:
        return QStringLiteral("The two things the desktop must allow before text expansion can work.");
    case SettingsTab::sync:
        return QStringLiteral("The same snippets on every computer, through a CouchDB server or a folder.");
    case SettingsTab::advanced:
        return QStringLiteral("Snippets that run a script or ask an AI model.");
    case SettingsTab::about:
        return QStringLiteral("Updates, your library and its backups, and what leaves this computer.");
    }
    return {};
}

QStringList instructions(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return {
            QStringLiteral("Launch at login keeps abbreviations working after a restart. Typlark turns it on once; "
                           "it stays off if you turn it off."),
            QStringLiteral("Search Snippets opens over whatever app you are in. If another app already holds the "
                           "shortcut, the warning under it says which and offers a free one."),
            QStringLiteral("Show in the taskbar and the app switcher changes both together. The tray mark stays "
                           "either way."),
            QStringLiteral("Match computer, Light, or Dark changes Typlark's own windows and menu, never the app you "
                           "expand into."),
        };
    case SettingsTab::expansion:
        return {
            QStringLiteral("Type ;sig then [[Tab]] in any app. If nothing happens, [the Expansion "
                           "Log](typlark://log) says which key you pressed and why it did not fire."),
            QStringLiteral("Each group carries its own timing and case; the defaults here only seed a new group. A "
                           "single snippet can differ from its group in [the editor](typlark://editor)."),
            QStringLiteral("Expand snippets is the master switch, the same one as Pause Expansion in the menu."),
        };
    // The second line sends the reader to General, because the window theme is chosen there and
    // not on this page.
    case SettingsTab::appearance:
        return {
            QStringLiteral("Text size, monospaced text, and token colors apply to snippet content in [the "
                           "editor](typlark://editor)."),
            QStringLiteral("How Typlark's windows look (Match computer, Light, or Dark) is in "
                           "[General](typlark://settings/general)."),
        };
    case SettingsTab::apps:
        return {
            QStringLiteral("Every app except these is the usual choice: add an app and turn Expand off to keep "
                           "snippets out of it."),
            QStringLiteral("Leave How text goes in on Automatic unless an app drops or mangles expansions; then try "
                           "Type it out, or Paste."),
            QStringLiteral("Removing an app's rule touches no snippet and no file."),
        };
    case SettingsTab::suggestions:
        return {
            QStringLiteral("Turn on Watch what I type. What it captures stays in memory and is gone when Typlark "
                           "quits."),
            QStringLiteral("A phrase typed often enough waits in [Suggestions](typlark://suggestions), one click "
                           "from becoming a snippet."),
            QStringLiteral("Never watched adds apps to the ones Typlark already ignores: terminals, password "
                           "managers, and the lock screen."),
        };
    case SettingsTab::permissions:
        return {
            QStringLiteral("Each row says whether the desktop allows it: Keyboard Listening to notice your "
                           "abbreviations, Accessibility to swap them in. Grant… asks the desktop, or opens the "
                           "right page of Settings where there is one."),
            QStringLiteral("Come back here: the rows update by themselves, with no relaunch."),
            QStringLiteral("A desktop update can switch one off. When nothing expands anywhere, look here first."),
        };
    case SettingsTab::sync:
        return {
            QStringLiteral("A CouchDB server: enter its address and your user name here and on your other "
                           "computers; the password stays in your keyring. If the server cannot be reached, the "
                           "card says so and a sync folder works the same way."),
            QStringLiteral("A Sync Folder: pick a folder Dropbox, Nextcloud, or a NAS keeps in step, then the same "
                           "folder on the other computer."),
            QStringLiteral("When two computers change one snippet at once, the later change is used and the other "
                           "waits under Set Aside until you choose."),
        };
    case SettingsTab::advanced:
        return {
            QStringLiteral("Scripts stay off until you turn them on, because an imported library can carry one "
                           "without anyone noticing."),
            QStringLiteral("AI snippets use your own Anthropic or OpenAI key, kept in your keyring, and send only "
                           "the snippet's instruction while it expands."),
        };
    case SettingsTab::about:
        return {
            QStringLiteral("Check Now reads the update feed and answers here; Install opens the update, and Release "
                           "Notes says what is in it."),
            QStringLiteral("Restore… under Backups puts back your library from any day in the last 30, and backs up "
                           "what is there now first."),
            QStringLiteral("Show in Files beside Your snippets opens them: one readable file per group."),
        };
    }
    return {};
}

// These are pages suggested alongside a tab, in the order listed. Suggestions need not go both
// ways: appearance lists general, but general lists expansion and permissions.
std::vector<SettingsTab> related(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return {SettingsTab::expansion, SettingsTab::permissions};
    case SettingsTab::expansion:
        return {SettingsTab::apps, SettingsTab::permissions};
    case SettingsTab::appearance:
        return {SettingsTab::general};
    case SettingsTab::apps:
        return {SettingsTab::expansion, SettingsTab::permissions};
    case SettingsTab::suggestions:
        return {SettingsTab::apps};
    case SettingsTab::permissions:
        return {SettingsTab::general};
    case SettingsTab::sync:
        return {SettingsTab::about};
    case SettingsTab::advanced:
        return {SettingsTab::expansion};
    case SettingsTab::about:
        return {SettingsTab::sync};
    }
    // A value outside the enum gives an empty list, just as the other lookups give empty text.
    return {};
}

} // namespace typlark::app::SettingsTabs
