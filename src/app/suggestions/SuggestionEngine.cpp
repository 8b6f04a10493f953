// SPDX-License-Identifier: GPL-3.0-or-later
#include "SuggestionEngine.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>

#include "core/FlightRecorder.h"
#include "core/SnippetStore.h"
#include "core/Unicode.h"
#include "engine/InjectionPolicy.h"

namespace typlark::app {

namespace {

bool isWhiteSpace(UChar32 c)
{
    return u_isUWhiteSpace(c);
}

std::string_view trimmed(std::string_view text)
{
    auto firstKept = [&]() {
        std::int32_t at = 0;
        const auto size = static_cast<std::int32_t>(text.size());
        while (at < size) {
            std::int32_t next = at;
            UChar32 c = 0;
            U8_NEXT(text.data(), next, size, c);
            if (!isWhiteSpace(c))
                break;
            at = next;
        }
        return static_cast<std::size_t>(at);
    };
    const std::size_t start = firstKept();
    std::size_t end = start;
    const auto size = static_cast<std::int32_t>(text.size());
    std::int32_t at = static_cast<std::int32_t>(start);
    while (at < size) {
        UChar32 c = 0;
        U8_NEXT(text.data(), at, size, c);
        if (!isWhiteSpace(c))
            end = static_cast<std::size_t>(at);
    }
    return text.substr(start, end - start);
}

bool hasWhiteSpace(std::string_view text)
{
    std::int32_t at = 0;
    const auto size = static_cast<std::int32_t>(text.size());
    while (at < size) {
        UChar32 c = 0;
        U8_NEXT(text.data(), at, size, c);
        if (isWhiteSpace(c))
            return true;
    }
    return false;
}

std::string firstCharacters(std::string_view text, std::size_t count)
{
    std::string out;
    const auto parts = core::unicode::graphemes(text);
    for (std::size_t i = 0; i < parts.size() && i < count; ++i)
        out += parts[i];
    return out;
}

} // namespace

std::string SuggestionEngine::Suggestion::id() const
{
    return core::unicode::lowercased(text);
}

SuggestionEngine::SuggestionEngine(core::SnippetStore& store, core::FlightRecorder& recorder, const core::Clock& clock,
                                   Hooks hooks)
    : m_store(store)
    , m_recorder(recorder)
    , m_clock(clock)
    , m_hooks(std::move(hooks))
{
}

const std::set<std::string>& SuggestionEngine::neverCapture()
{
    static const std::set<std::string> ids{
        // terminals
        "org.gnome.Terminal",
        "org.gnome.Console",
        "org.kde.konsole",
        "kitty",
        "Alacritty",
        "alacritty",
        "xterm",
        "uxterm",
        "debian-xterm",
        "debian-uxterm",
        "com.mitchellh.ghostty",
        "dev.warp.Warp",
        "org.wezfurlong.wezterm",
        "xfce4-terminal",
        "org.xfce.terminal",
        "com.gexperts.Tilix",
        "terminator",
        // password managers and the keyring
        "org.keepassxc.KeePassXC",
        "keepassxc",
        "bitwarden",
        "com.bitwarden.desktop",
        "1password",
        "org.gnome.seahorse.Application",
        "seahorse",
        "org.kde.kwalletmanager5",
        "kwalletmanager5",
        // lock screens and authentication dialogs
        "xscreensaver",
        "gnome-screensaver",
        "light-locker",
        "i3lock",
        "polkit-gnome-authentication-agent-1",
        "polkit-kde-authentication-agent-1",
        "pinentry",
        "pinentry-gnome3",
        "pinentry-qt",
        "gcr-prompter",
        // Typlark itself
        "com.fernquist.typlark",
        "com.fernquist.typlark.dev",
    };
    return ids;
}

bool SuggestionEngine::isNeverCaptured(const std::string& appID)
{
    return neverCapture().contains(appID) || engine::InjectionPolicy::isTerminal(appID);
}

bool SuggestionEngine::looksLikeASecret(std::string_view text)
{
    if (!hasWhiteSpace(text) && core::unicode::graphemeCount(text) >= 25)
        return true;
    // API keys of AI providers, a payment service's secret and publishable
    // keys, a code host's personal access tokens, a chat workspace's tokens,
    // cloud access key ids, PEM blocks, JSON Web Tokens, bearer headers.
    static constexpr std::array<std::string_view, 9> prefixes{"sk-",  "sk_",        "pk_", "ghp_",   "xox",
                                                              "AKIA", "-----BEGIN", "eyJ", "Bearer "};
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return text.starts_with(p); });
}

void SuggestionEngine::apply()
{
    const auto& settings = m_store.settings().suggestions;
    if (m_hooks.setCapturing)
        m_hooks.setCapturing(settings.enabled, static_cast<int>(settings.minimumLength));
    if (!settings.enabled && !m_counts.empty()) {
        m_counts.clear();
        changed.publish();
    }
}

void SuggestionEngine::record(std::string_view phrase)
{
    const auto& settings = m_store.settings();
    if (!settings.suggestions.enabled)
        return;
    const auto app = m_hooks.frontmostAppID ? m_hooks.frontmostAppID() : std::nullopt;
    if (!app || app->empty() || isNeverCaptured(*app))
        return;
    const auto& own = settings.suggestions.excludedApps;
    if (std::find(own.begin(), own.end(), *app) != own.end())
        return;
    if (std::find(settings.excludedApps.begin(), settings.excludedApps.end(), *app) != settings.excludedApps.end())
        return;
    if (m_hooks.secureInput && m_hooks.secureInput())
        return;
    const std::string text(trimmed(phrase));
    if (core::unicode::graphemeCount(text)
        < static_cast<std::size_t>(std::max<std::int64_t>(settings.suggestions.minimumLength, 0)))
        return;
    if (looksLikeASecret(text))
        return;

    const std::string key = core::unicode::lowercased(text);
    auto [it, inserted] = m_counts.try_emplace(key);
    if (inserted)
        it->second.text = text;
    it->second.count += 1;
    it->second.lastSeen = m_clock.now();
    it->second.sequence = ++m_sequence;
    it->second.apps.insert(*app);
    changed.publish();
}

std::vector<SuggestionEngine::Suggestion> SuggestionEngine::sorted(bool pendingOnly) const
{
    std::set<std::string> contents;
    if (pendingOnly) {
        for (const auto& group : m_store.groups()) {
            for (const auto& snippet : group.snippets)
                contents.insert(core::unicode::lowercased(trimmed(snippet.content)));
        }
    }
    const auto threshold = m_store.settings().suggestions.threshold;
    std::vector<Suggestion> out;
    for (const auto& [key, suggestion] : m_counts) {
        if (pendingOnly && (suggestion.count < threshold || m_dismissed.contains(key) || contents.contains(key)))
            continue;
        out.push_back(suggestion);
    }
    std::sort(out.begin(), out.end(), [](const Suggestion& a, const Suggestion& b) {
        if (a.count != b.count)
            return a.count > b.count;
        if (a.lastSeen != b.lastSeen)
            return a.lastSeen > b.lastSeen;
        return a.sequence > b.sequence;
    });
    return out;
}

std::vector<SuggestionEngine::Suggestion> SuggestionEngine::pending() const
{
    return sorted(true);
}

std::vector<SuggestionEngine::Suggestion> SuggestionEngine::everything() const
{
    return sorted(false);
}

std::int64_t SuggestionEngine::captured() const
{
    std::int64_t total = 0;
    for (const auto& [key, suggestion] : m_counts)
        total += suggestion.count;
    return total;
}

void SuggestionEngine::dismiss(const Suggestion& suggestion)
{
    if (m_dismissed.insert(suggestion.id()).second)
        changed.publish();
}

std::optional<core::Snippet> SuggestionEngine::accept(const Suggestion& suggestion, const std::string& abbreviation,
                                                      const std::string& label, const core::Uuid& groupID)
{
    const auto group = m_store.group(groupID);
    // A pack group is read-only: its files are replaced with the pack.
    if (!group || group->readOnly)
        return std::nullopt;
    const core::Date now = m_clock.now();
    core::Snippet snippet;
    snippet.id = core::Uuid::random();
    snippet.label = label.empty() ? firstCharacters(suggestion.text, 40) : label;
    snippet.abbreviation = abbreviation;
    snippet.content = suggestion.text;
    snippet.rare().tags = {"suggested"};
    snippet.createdAt = now;
    snippet.modifiedAt = now;
    m_store.add(snippet, groupID);
    m_dismissed.insert(suggestion.id());
    if (m_hooks.rebuildMatcher)
        m_hooks.rebuildMatcher();
    m_recorder.record(core::FlightKind::store,
                      "accepted a suggested snippet (" + std::to_string(core::unicode::graphemeCount(suggestion.text))
                          + " characters, seen " + std::to_string(suggestion.count) + "\u00D7)");
    changed.publish();
    return snippet;
}

void SuggestionEngine::forgetEverything()
{
    m_counts.clear();
    m_dismissed.clear();
    m_recorder.record(core::FlightKind::menu, "suggestion capture cleared");
    changed.publish();
}

} // namespace typlark::app
