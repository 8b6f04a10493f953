// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SnippetStore.h"

#include "app/editor/sheets/VersionHistoryState.h"

#include "app/common/LocaleFormat.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>
#include <unordered_set>

#include "core/Unicode.h"

namespace typlark::app {

namespace {

// The text is split on '\n' only, so a '\r' stays in the line. The result always has at least one
// entry: "" gives {""}, and "a\nb\n" gives {"a", "b", ""}.
std::vector<std::string> linesOf(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find('\n', from);
        if (at == std::string_view::npos) {
            lines.emplace_back(text.substr(from));
            return lines;
        }
        lines.emplace_back(text.substr(from, at - from));
        from = at + 1;
    }
}

} // namespace

std::vector<DiffLine> historyDiff(std::string_view old, std::string_view current)
{
    const auto oldLines = linesOf(old);
    const auto newLines = linesOf(current);
    std::unordered_set<std::string> oldSet;
    std::unordered_set<std::string> newSet;
    for (const auto& line : oldLines) {
        // The NFC forms are used only for membership; the output keeps each line's own spelling.
        oldSet.insert(core::unicode::nfc(line));
    }
    for (const auto& line : newLines) {
        newSet.insert(core::unicode::nfc(line));
    }
    std::vector<DiffLine> out;
    // Added lines come out in the current text's order, and a repeated line appears once per
    // occurrence.
    for (const auto& line : newLines) {
        if (oldSet.count(core::unicode::nfc(line)) == 0) {
            out.push_back({DiffLine::Kind::added, "+ " + line});
        }
    }
    for (const auto& line : oldLines) {
        if (newSet.count(core::unicode::nfc(line)) == 0) {
            out.push_back({DiffLine::Kind::removed, "- " + line});
        }
    }
    // Texts that differ only in line order or repetition also end up here.
    if (out.empty()) {
        out.push_back({DiffLine::Kind::same, "This version and the current one have the same text."});
    }
    return out;
}

std::string versionDateText(core::Date date, const std::string& locale, const std::string& timeZone)
{
    UErrorCode status = U_ZERO_ERROR;
    // The process's locale as the log reads it: C shows a 24-hour clock.
    const std::string name = locale.empty() ? LocaleFormat::processLocaleName() : locale;
    const icu::Locale chosen(name.c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(chosen, status));
    // If no generator or formatter can be made, the date falls back to ISO 8601 text.
    if (U_FAILURE(status)) {
        return core::iso8601(date);
    }
    // In the skeleton, "MMM" is the abbreviated month, "d" the day, "j" the locale's preferred
    // hour cycle and "mm" the minutes; the generator orders them for the locale.
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("MMMdjmm"), status);
    icu::SimpleDateFormat formatter(pattern, chosen, status);
    if (U_FAILURE(status)) {
        return core::iso8601(date);
    }
    if (!timeZone.empty()) {
        // The formatter takes ownership of the zone; without one, it uses ICU's default zone.
        formatter.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    }
    // UDate counts milliseconds since the epoch as a double.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString out;
    formatter.format(static_cast<UDate>(millis), out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

VersionHistoryState::VersionHistoryState(SheetServices services, core::Uuid snippetID)
    : m_services(services)
    , m_snippetID(snippetID)
{
}

void VersionHistoryState::open()
{
    m_versions = m_services.store.versions().versionsFor(m_snippetID);
    // Both are cleared first, so reopening with no versions leaves nothing selected or loaded.
    m_selected.reset();
    m_loaded.reset();
    if (!m_versions.empty()) {
        pick(0);
    }
}

void VersionHistoryState::pick(std::size_t index)
{
    if (index >= m_versions.size()) {
        return;
    }
    m_selected = index;
    auto read = m_services.store.versions().load(m_versions[index]);
    // A failed read clears m_loaded but keeps m_selected. The row then shows as picked while
    // Restore is disabled, and the diff compares against empty text.
    m_loaded = read.ok() ? std::optional<core::Snippet>(std::move(read.value())) : std::nullopt;
}

std::string VersionHistoryState::snippetName() const
{
    const auto stored = m_services.store.snippet(m_snippetID);
    return stored ? stored->displayLabel() : std::string("This snippet");
}

std::vector<DiffLine> VersionHistoryState::diff() const
{
    const auto stored = m_services.store.snippet(m_snippetID);
    // A missing version or a deleted snippet counts as empty text on its side.
    return historyDiff(m_loaded ? m_loaded->content : std::string(), stored ? stored->content : std::string());
}

bool VersionHistoryState::canRestore() const
{
    return m_loaded.has_value();
}

bool VersionHistoryState::restore()
{
    // This check comes before the commit, so nothing is committed when there is nothing to
    // restore.
    if (!m_loaded || !m_services.store.snippet(m_snippetID)) {
        return false;
    }
    m_services.model.commit();
    // The snippet is read again after the commit, and the label, ID and usage come from this copy.
    const auto current = m_services.store.snippet(m_snippetID);
    if (!current) {
        return false;
    }
    const std::string formerName = current->displayLabel();
    // m_loaded is copied rather than moved, so the same version can be restored again.
    core::Snippet restored = *m_loaded;
    restored.id = current->id;
    restored.setUsage(current->expansionCount(), current->lastExpandedAt());
    // The draft follows the stored copy by itself once the write lands: the
    // commit above left nothing pending, and only the shown snippet has one.
    m_services.store.update(std::move(restored), m_services.clock.now());
    // The matcher is rebuilt so expansion uses the restored snippet's fields.
    m_services.expansion.rebuildMatcher();
    m_services.recorder.record(core::FlightKind::store, "restored a version of " + formerName);
    return true;
}

} // namespace typlark::app
