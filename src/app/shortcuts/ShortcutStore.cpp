// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shortcuts/ShortcutStore.h"

#include <QSettings>

#include "shortcuts/PreferenceKeys.h"

namespace typlark::app {

ShortcutStore::ShortcutStore(QSettings& settings)
    : m_settings(settings)
{
}

// Joins the shared recorder prefix and the name, so each shortcut name gets its own settings key.
std::string ShortcutStore::key(std::string_view name)
{
    return std::string(shortcuts::preferences::recorderKeyPrefix) + std::string(name);
}

// Only searchSnippets has a default combination. Every other name has none, so an unstored name
// reads as no shortcut.
std::optional<shortcuts::KeyCombo> ShortcutStore::defaultFor(std::string_view name)
{
    if (name == searchSnippets)
        return shortcuts::KeyCombo::searchDefault();
    return std::nullopt;
}

bool ShortcutStore::isStored(std::string_view name) const
{
    return m_settings.contains(QString::fromStdString(key(name)));
}

std::optional<shortcuts::KeyCombo> ShortcutStore::shortcut(std::string_view name) const
{
    const QString k = QString::fromStdString(key(name));
    // A missing key means the user never chose, so the name's default applies. A key that is
    // present overrides the default, even when it is empty.
    if (!m_settings.contains(k))
        return defaultFor(name);
    const std::string text = m_settings.value(k).toString().toStdString();
    // Empty text is what setShortcut writes for "no shortcut". Unlike a missing key, it does not
    // fall back to the default.
    if (text.empty())
        return std::nullopt;
    // The false argument makes invalid JSON return a discarded value instead of throwing.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    // A value that cannot be read is no shortcut rather than a wrong one.
    return json.is_discarded() ? std::nullopt : shortcuts::KeyCombo::fromJson(json);
}

void ShortcutStore::setRecording(bool recording)
{
    // Publishes only on a real change, so subscribers see each start or end of recording once.
    if (recording == m_recording)
        return;
    m_recording = recording;
    recordingChanged.publish(recording);
}

void ShortcutStore::setShortcut(std::string_view name, std::optional<shortcuts::KeyCombo> combo)
{
    // An empty combo is written as an empty string rather than removing the key. That way
    // shortcut() later gives no shortcut instead of the default.
    m_settings.setValue(QString::fromStdString(key(name)),
                        combo ? QString::fromStdString(combo->toJson().dump()) : QString());
    // Syncs before publishing, so the value has been written to storage before any listener hears
    // of the change.
    m_settings.sync();
    changed.publish(std::string(name));
}

} // namespace typlark::app
