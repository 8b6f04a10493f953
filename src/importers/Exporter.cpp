// SPDX-License-Identifier: GPL-3.0-or-later
#include "Exporter.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

#include <plist/plist.h>

#include "core/AtomicFile.h"
#include "core/Document.h"
#include "core/JSONCoding.h"
#include "core/JSONRead.h"
#include "core/Schema.h"

namespace typlark::importers {

namespace {

using Format = Exporter::Format;

// Seconds from the Unix epoch to the property-list epoch, 2001-01-01.
constexpr double referenceDate = 978'307'200.0;

// One row of the format table: the identifier stored and parsed by toRaw and fromRaw, the short
// name, the one-line description and the file extension without its dot.
struct FormatTexts {
    Format format;
    std::string_view raw;
    std::string_view word;
    std::string_view detail;
    std::string_view extension;
};

// Each of the five formats appears exactly once; every lookup below walks this table in this
// order.
constexpr std::array<FormatTexts, 5> kFormats{{
    {Format::typlark, "typlark", "Typlark JSON",
     "Everything: groups, tags, notes, settings per snippet. What Typlark itself reads back.", "json"},
    {Format::textExpander, "textExpander", "TextExpander group",
     "A .textexpander group file TextExpander 5 and 6 open, with the tokens turned back into %macros.", "textexpander"},
    {Format::csv, "csv", "CSV", "abbreviation, expansion, label, group. What most other expanders import.", "csv"},
    {Format::plainText, "plainText", "Plain text", "One snippet per block, readable anywhere.", "txt"},
    {Format::markdown, "markdown", "Markdown", "A document to read, not to import back.", "md"},
}};

// Linear search over the five rows; a value not in the table falls back to the first row, so the
// Typlark texts are returned rather than nothing.
const FormatTexts& textsOf(Format format)
{
    for (const auto& texts : kFormats) {
        if (texts.format == format) {
            return texts;
        }
    }
    return kFormats.front();
}

// Searching again from just past the inserted text means a replacement that itself contains the
// token is not rescanned, so the loop always ends; for example, "{cursor}{cursor}" becomes "%|%|".
void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Quotes a field only when it holds a comma, quote, newline or carriage return, doubling each
// quote inside: a"b becomes "a""b" with outer quotes, while plain text passes through unchanged.
std::string csvField(const std::string& field)
{
    if (field.find_first_of(",\"\n\r") == std::string::npos) {
        return field;
    }
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// TextExpander's expand-after numbers; a value outside the three cases gets 1, the same as
// delimiter.
std::int64_t timingNumber(core::ExpansionTiming timing)
{
    switch (timing) {
    case core::ExpansionTiming::immediately:
        return 0;
    case core::ExpansionTiming::delimiter:
        return 1;
    case core::ExpansionTiming::dropDelimiter:
        return 2;
    }
    return 1;
}

// TextExpander's abbreviation-mode numbers; a value outside the three cases gets 1, the same as
// ignore.
std::int64_t caseNumber(core::CaseMode mode)
{
    switch (mode) {
    case core::CaseMode::sensitive:
        return 0;
    case core::CaseMode::ignore:
        return 1;
    case core::CaseMode::adapt:
        return 2;
    }
    return 1;
}

// Property-list dates count from 2001, so the Unix seconds are shifted by referenceDate before
// being split.
plist_t plistDate(core::Date date)
{
    const double seconds = core::secondsSinceEpoch(date) - referenceDate;
    // Flooring rather than truncating keeps the microsecond part non-negative before 2001: -0.25
    // seconds becomes -1 second plus 750000 microseconds.
    const double whole = std::floor(seconds);
    return plist_new_date(static_cast<int32_t>(whole), static_cast<int32_t>((seconds - whole) * 1e6));
}

// The locale's abbreviated month, day and year (ICU skeleton yMMMd).
std::string mediumDate(core::Date date, const std::string& localeName, const std::string& zoneName)
{
    // Any ICU failure falls back to the first ten characters of the ISO 8601 text instead of
    // returning an empty string.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = localeName.empty() ? icu::Locale::getDefault() : icu::Locale(localeName.c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) {
        return core::iso8601(date).substr(0, 10);
    }
    // The skeleton lets ICU choose the order and punctuation for the locale, so the same date
    // reads differently in each locale.
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("yMMMd"), status);
    icu::SimpleDateFormat formatter(pattern, locale, status);
    if (U_FAILURE(status)) {
        return core::iso8601(date).substr(0, 10);
    }
    if (!zoneName.empty()) {
        // The formatter takes ownership of the zone ICU creates; without a zone name, the
        // formatter keeps ICU's default zone.
        formatter.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneName)));
    }
    icu::UnicodeString out;
    // UDate counts milliseconds, hence the factor of 1000.
    formatter.format(static_cast<UDate>(core::secondsSinceEpoch(date) * 1000.0), out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

} // namespace

std::string_view Exporter::toRaw(Format format)
{
    return textsOf(format).raw;
}

// Matches the stored identifier exactly; any other text, including a different case, gives no
// format.
std::optional<Exporter::Format> Exporter::fromRaw(std::string_view raw)
{
    for (const auto& texts : kFormats) {
        if (texts.raw == raw) {
            return texts.format;
        }
    }
    return std::nullopt;
}

std::string_view Exporter::word(Format format)
{
    return textsOf(format).word;
}

std::string_view Exporter::detail(Format format)
{
    return textsOf(format).detail;
}

std::string_view Exporter::fileExtension(Format format)
{
    return textsOf(format).extension;
}

// Writes the groups as an array under "groups" and the export moment as ISO 8601 text under
// "exportedAt"; fromJson reads these same two keys back.
nlohmann::json Exporter::Library::toJson() const
{
    nlohmann::json out = nlohmann::json::object();
    nlohmann::json list = nlohmann::json::array();
    for (const auto& group : groups) {
        list.push_back(group.toJson());
    }
    out["groups"] = std::move(list);
    out["exportedAt"] = core::iso8601(exportedAt);
    return out;
}

// Both keys are required, and every group must decode as a SnippetGroup; read::decoding turns the
// first failure into the DecodeError result instead of a partial library.
core::Result<Exporter::Library, core::DecodeError> Exporter::Library::fromJson(const nlohmann::json& value)
{
    namespace read = core::jsonread;
    return read::decoding<Library>([&] {
        const auto& object = read::object(value);
        Library library;
        library.groups = read::required(object, "groups", [](const read::Json& list) {
            return read::array(list, [](const read::Json& group) { return read::record<core::SnippetGroup>(group); });
        });
        library.exportedAt = read::required(object, "exportedAt", read::date);
        return library;
    });
}

std::string Exporter::textExpanderMacros(std::string content)
{
    // Replacements run in table order over the whole text; "{date}" never matches inside "{date
    // yyyy-MM-dd}" because the closing brace differs, so the order between those two does not
    // matter.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kMacros{{
        {"{cursor}", "%|"},
        {"{clipboard}", "%clipboard"},
        {"{key tab}", "%key:tab%"},
        {"{key return}", "%key:return%"},
        {"{key up}", "%key:up%"},
        {"{key down}", "%key:down%"},
        {"{key left}", "%key:left%"},
        {"{key right}", "%key:right%"},
        {"{date}", "%B %e, %Y"},
        {"{time}", "%I:%M %p"},
        {"{date yyyy-MM-dd}", "%Y-%m-%d"},
    }};
    for (const auto& [token, macro] : kMacros) {
        replaceAll(content, token, macro);
    }
    return content;
}

std::string Exporter::typlarkDocument(const std::vector<core::SnippetGroup>& groups, core::Date now)
{
    // Wraps the groups and `now` in a document stamped with the current schema, so the file
    // carries its schema alongside the Library payload.
    return core::Document<Library>(core::Schema::current, Library{groups, now}).encode();
}

std::optional<std::string> Exporter::textExpander(const std::vector<core::SnippetGroup>& groups)
{
    plist_t root = plist_new_dict();
    // A single exported group keeps its own name; zero groups or several groups are named
    // "Typlark".
    plist_dict_set_item(root, "groupName",
                        plist_new_string(groups.size() == 1 ? groups.front().name.c_str() : "Typlark"));
    // TextExpander holds one timing per group file, so only the first group's timing is used, and
    // 1 when there are no groups.
    plist_dict_set_item(root, "expandAfterMode",
                        plist_new_uint(groups.empty() ? 1 : timingNumber(groups.front().timing)));
    plist_t snippets = plist_new_array();
    for (const auto& group : groups) {
        for (const auto& snippet : group.snippets) {
            plist_t item = plist_new_dict();
            plist_dict_set_item(item, "abbreviation", plist_new_string(snippet.abbreviation.c_str()));
            // A snippet without its own case mode inherits its group's.
            plist_dict_set_item(item, "abbreviationMode",
                                plist_new_uint(caseNumber(snippet.caseMode.value_or(group.caseMode))));
            plist_dict_set_item(item, "label", plist_new_string(snippet.label.c_str()));
            plist_dict_set_item(item, "plainText", plist_new_string(textExpanderMacros(snippet.content).c_str()));
            plist_dict_set_item(item, "snippetType", plist_new_uint(0));
            plist_dict_set_item(item, "creationDate", plistDate(snippet.createdAt));
            plist_dict_set_item(item, "modificationDate", plistDate(snippet.modifiedAt));
            // The count is clamped at zero before the cast, so a negative count cannot wrap to a
            // huge unsigned value.
            plist_dict_set_item(
                item, "useCount",
                plist_new_uint(static_cast<uint64_t>(std::max<std::int64_t>(0, snippet.expansionCount()))));
            plist_dict_set_item(item, "uuidString", plist_new_string(snippet.id.toString().c_str()));
            plist_dict_set_item(item, "flags", plist_new_uint(0));
            plist_array_append_item(snippets, item);
        }
    }
    // The array is handed to the root dictionary, which owns it from here, so freeing the root
    // also frees every snippet entry.
    plist_dict_set_item(root, "snippetsTE2", snippets);
    plist_dict_set_item(root, "groupInfoVersion", plist_new_uint(2));
    char* xml = nullptr;
    uint32_t length = 0;
    // The XML buffer is separate from the tree, so the tree can be freed before the buffer is
    // copied; a null buffer means serialising failed.
    plist_to_xml(root, &xml, &length);
    plist_free(root);
    if (!xml) {
        return std::nullopt;
    }
    std::string text(xml, length);
    plist_to_xml_free(xml);
    return text;
}

std::string Exporter::csv(const std::vector<core::SnippetGroup>& groups)
{
    // One header row, then one row per snippet across all groups in order, each naming its group
    // in the last column.
    std::string out = "abbreviation,snippet,label,group\n";
    for (const auto& group : groups) {
        for (const auto& snippet : group.snippets) {
            out += csvField(snippet.abbreviation);
            out += ',';
            out += csvField(snippet.content);
            out += ',';
            out += csvField(snippet.label);
            out += ',';
            out += csvField(group.name);
            out += '\n';
        }
    }
    return out;
}

std::string Exporter::plainText(const std::vector<core::SnippetGroup>& groups)
{
    std::string out;
    for (const auto& group : groups) {
        out += "## " + group.name + "\n\n";
        for (const auto& snippet : group.snippets) {
            // A snippet with no abbreviation is headed by its display label, so no block starts
            // with an empty line.
            out += snippet.abbreviation.empty() ? snippet.displayLabel() : snippet.abbreviation;
            out += '\n';
            out += snippet.content;
            out += "\n\n";
        }
    }
    return out;
}

std::string Exporter::markdown(const std::vector<core::SnippetGroup>& groups, core::Date now, const std::string& locale,
                               const std::string& timeZone)
{
    // `now` is formatted here, so the header date depends on the locale and time zone, while the
    // snippet content is copied verbatim.
    std::string out = "# Typlark snippets\n\nExported " + mediumDate(now, locale, timeZone) + "\n";
    for (const auto& group : groups) {
        out += "\n## " + group.name + "\n\n";
        for (const auto& snippet : group.snippets) {
            out += "### " + snippet.displayLabel() + "\n\n";
            if (!snippet.abbreviation.empty()) {
                out += "`" + snippet.abbreviation + "`\n\n";
            }
            out += "```\n" + snippet.content + "\n```\n\n";
            if (!snippet.tags().empty()) {
                std::string tags;
                for (const auto& tag : snippet.tags()) {
                    // Tags are joined with ", " in their stored order.
                    tags += (tags.empty() ? "" : ", ") + tag;
                }
                out += "Tags: " + tags + "\n\n";
            }
        }
    }
    return out;
}

// The whole file is built in memory first; a failure before AtomicFile::write leaves the file at
// `path` untouched.
core::Result<void, core::StoreError> Exporter::write(const std::vector<core::SnippetGroup>& groups, Format format,
                                                     const std::filesystem::path& path, core::Date now)
{
    std::string bytes;
    switch (format) {
    case Format::typlark:
        bytes = typlarkDocument(groups, now);
        break;
    case Format::textExpander: {
        auto xml = textExpander(groups);
        if (!xml) {
            // A serialiser failure has no errno of its own, so it is reported as a write failure
            // with EINVAL.
            return core::StoreError::writeFailed(path, EINVAL);
        }
        bytes = std::move(*xml);
        break;
    }
    case Format::csv:
        bytes = csv(groups);
        break;
    case Format::plainText:
        bytes = plainText(groups);
        break;
    case Format::markdown:
        // No locale or zone names are passed, so the Markdown header uses the process locale and
        // ICU's default time zone.
        bytes = markdown(groups, now);
        break;
    }
    // The user's own file, wherever they chose: the umask decides.
    return core::AtomicFile::write(bytes, path, core::AtomicFile::Access::shared);
}

} // namespace typlark::importers
