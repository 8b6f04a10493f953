// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/sync/ScriptAllowance.h"

#include <QSettings>

#include "core/Sha256.h"

namespace typlark::app {

namespace {

// Keys are built from the kind and the snippet's id, so each snippet has at most one held and one
// allowed digest; a later hold or allow replaces the earlier one.
QString key(const char* kind, const core::Snippet& snippet)
{
    return QStringLiteral("SyncedScripts/%1/%2").arg(kind, QString::fromStdString(snippet.id.toString()));
}

} // namespace

ScriptAllowance::ScriptAllowance(QSettings& settings)
    : m_settings(settings)
{
}

std::string ScriptAllowance::digest(const core::Snippet& snippet)
{
    // A snippet without a script gets an empty digest, which hold, allow and isHeld all treat as
    // nothing to do.
    if (!snippet.script()) {
        return {};
    }
    // The language and the body decide what runs.
    const std::string language = std::to_string(static_cast<int>(snippet.script()->language));
    return core::sha256Hex(language + '\n' + snippet.script()->body);
}

void ScriptAllowance::hold(const core::Snippet& snippet)
{
    const std::string hash = digest(snippet);
    // Re-arrival of the exact script that was allowed before is not held again.
    if (hash.empty() || m_settings.value(key("allowed", snippet)).toString().toStdString() == hash) {
        return;
    }
    m_settings.setValue(key("held", snippet), QString::fromStdString(hash));
    // Written out at once, so the hold survives a crash before the settings object would flush.
    m_settings.sync();
}

void ScriptAllowance::allow(const core::Snippet& snippet)
{
    const std::string hash = digest(snippet);
    // Only a script held with this same digest can be allowed; one changed since its hold is left
    // as it is.
    if (hash.empty() || !isHeld(snippet)) {
        return;
    }
    m_settings.setValue(key("allowed", snippet), QString::fromStdString(hash));
    m_settings.remove(key("held", snippet));
    m_settings.sync();
}

bool ScriptAllowance::isHeld(const core::Snippet& snippet) const
{
    const std::string hash = digest(snippet);
    // A held digest that no longer matches the present script reads as not held.
    return !hash.empty() && m_settings.value(key("held", snippet)).toString().toStdString() == hash;
}

} // namespace typlark::app
