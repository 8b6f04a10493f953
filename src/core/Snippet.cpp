// SPDX-License-Identifier: GPL-3.0-or-later
#include "Snippet.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "JSONRead.h"
#include "Unicode.h"

namespace typlark::core {

namespace {

// The Unicode line-break characters: LF, VT, FF, CR, NEL, line separator and paragraph separator.
bool isLineBreak(UChar32 c)
{
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Tab and the space separators are trimmed from the ends of a line.
bool isTrimmed(UChar32 c)
{
    // U_SPACE_SEPARATOR is general category Zs, so both space and no-break space are trimmed.
    return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR;
}

// Starts with one empty line, so empty input gives one empty line, and a trailing break leaves an
// empty last line: "a\r\nb\n" gives "a", "b" and "".
std::vector<std::u32string> lines(std::string_view utf8)
{
    std::vector<std::u32string> out(1);
    const std::string text = unicode::sanitized(utf8);
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    UChar32 previous = 0;
    while (i < length) {
        UChar32 c;
        // U8_NEXT reads one whole UTF-8 sequence and moves i past it.
        U8_NEXT(text.data(), i, length, c);
        if (isLineBreak(c)) {
            // CR LF is one line break.
            if (!(c == 0x0A && previous == 0x0D)) {
                out.emplace_back();
            }
        } else {
            out.back().push_back(static_cast<char32_t>(c));
        }
        previous = c;
    }
    return out;
}

// Encodes one code point at a time; one that U8_APPEND rejects, such as a surrogate, is dropped
// and the rest of the text is kept.
std::string toUtf8(const std::u32string& text)
{
    std::string out;
    for (const char32_t c : text) {
        char buf[U8_MAX_LENGTH];
        std::int32_t n = 0;
        UBool error = false;
        U8_APPEND(reinterpret_cast<std::uint8_t*>(buf), n, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
        if (!error) {
            out.append(buf, static_cast<std::size_t>(n));
        }
    }
    return out;
}

// Built from Snippet::knownKeys on the first call only; fromJson hands it to unknownFields.
const std::set<std::string_view>& knownKeySet()
{
    static const std::set<std::string_view> keys(Snippet::knownKeys.begin(), Snippet::knownKeys.end());
    return keys;
}

} // namespace

// Returns the first line that is not empty after trimming: content "\n   \n  Hello  \t world  \n"
// skips two lines and gives "Hello world". Blank content gives an empty string.
std::string Snippet::preview() const
{
    for (const auto& line : lines(content)) {
        std::size_t begin = 0;
        std::size_t end = line.size();
        while (begin < end && isTrimmed(static_cast<UChar32>(line[begin]))) {
            ++begin;
        }
        while (end > begin && isTrimmed(static_cast<UChar32>(line[end - 1]))) {
            --end;
        }
        if (begin == end) {
            continue;
        }
        std::u32string collapsed;
        bool inWhitespace = false;
        for (std::size_t i = begin; i < end; ++i) {
            // Any white space inside the line counts here, so a run such as two spaces and a tab
            // becomes one U+0020.
            if (u_isUWhiteSpace(static_cast<UChar32>(line[i]))) {
                if (!inWhitespace) {
                    collapsed.push_back(U' ');
                }
                inWhitespace = true;
            } else {
                collapsed.push_back(line[i]);
                inWhitespace = false;
            }
        }
        return toUtf8(collapsed);
    }
    return {};
}

std::string Snippet::displayLabel() const
{
    if (!label.empty()) {
        return label;
    }
    if (!abbreviation.empty()) {
        return abbreviation;
    }
    const std::string summary = preview();
    if (summary.empty()) {
        return "Untitled";
    }
    // Cuts after the first 40 entries unicode::graphemes gives, appending each whole, so a
    // 50-entry preview keeps 40 and no entry is split.
    const auto characters = unicode::graphemes(summary);
    std::string out;
    for (std::size_t i = 0; i < characters.size() && i < 40; ++i) {
        out += characters[i];
    }
    return out;
}

void Snippet::setUsage(std::int64_t count, std::optional<Date> last)
{
    // Returning before rare() means setting zero and no date on a snippet without a side record
    // does not make it keep one from then on.
    if (count == expansionCount() && last == lastExpandedAt()) {
        return;
    }
    SnippetRare& r = rare();
    r.expansionCount = count;
    r.lastExpandedAt = last;
}

bool Snippet::isPlainText() const
{
    return !script() && !ai() && !richText();
}

nlohmann::json Snippet::toJson() const
{
    // tags, notes and expansionCount are written even when empty or zero; every key after them
    // appears only when set or true.
    const SnippetRare& rare = m_rare.get();
    nlohmann::json out = nlohmann::json::object();
    out["id"] = id.toString();
    out["label"] = label;
    out["abbreviation"] = abbreviation;
    out["content"] = content;
    out["tags"] = rare.tags;
    out["notes"] = rare.notes;
    out["createdAt"] = iso8601(createdAt);
    out["modifiedAt"] = iso8601(modifiedAt);
    out["expansionCount"] = rare.expansionCount;
    if (rare.lastExpandedAt) {
        out["lastExpandedAt"] = iso8601(*rare.lastExpandedAt);
    }
    if (timing) {
        out["timing"] = toRaw(*timing);
    }
    if (caseMode) {
        out["caseMode"] = toRaw(*caseMode);
    }
    if (isRegex) {
        out["isRegex"] = true;
    }
    if (prefixMode) {
        out["prefixMode"] = toRaw(*prefixMode);
    }
    if (!rare.customPrefix.empty()) {
        out["customPrefix"] = rare.customPrefix;
    }
    if (rare.terminators) {
        out["terminators"] = rare.terminators->toJson();
    }
    if (!rare.fields.empty()) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& field : rare.fields) {
            list.push_back(field.toJson());
        }
        out["fields"] = std::move(list);
    }
    if (rare.richText) {
        out["richText"] = base64Encode(*rare.richText);
    }
    if (rare.script) {
        out["script"] = rare.script->toJson();
    }
    if (rare.ai) {
        out["ai"] = rare.ai->toJson();
    }
    // The keys fromJson kept in extra are handed to encodeUnknownFields to be written out again.
    encodeUnknownFields(out, rare.extra);
    return out;
}

Result<Snippet, DecodeError> Snippet::fromJson(const nlohmann::json& value)
{
    // The current date is the fallback for a missing createdAt.
    return fromJson(value, currentDate());
}

Result<Snippet, DecodeError> Snippet::fromJson(const nlohmann::json& value, Date now)
{
    using namespace jsonread;
    return decoding<Snippet>([&] {
        const Json& obj = object(value);
        Snippet s;
        // Filled aside, in the file's order (the first fault found is the
        // one told): kept only when something is set.
        SnippetRare rare;
        // id is the only required key; each other absent key takes the value given on its line.
        s.id = required(obj, "id", uuid);
        s.label = optional(obj, "label", jsonread::string).value_or("");
        s.abbreviation = optional(obj, "abbreviation", jsonread::string).value_or("");
        s.content = optional(obj, "content", jsonread::string).value_or("");
        rare.tags = optional(obj, "tags", strings).value_or(std::vector<std::string>{});
        rare.notes = optional(obj, "notes", jsonread::string).value_or("");
        s.createdAt = optional(obj, "createdAt", date).value_or(now);
        // A missing modifiedAt copies createdAt, which may itself have come from `now`, so an
        // object with neither gets the same date for both.
        s.modifiedAt = optional(obj, "modifiedAt", date).value_or(s.createdAt);
        rare.expansionCount = optional(obj, "expansionCount", integer).value_or(0);
        // lastExpandedAt stays an empty optional when absent, unlike the fields above that fall
        // back to a value.
        rare.lastExpandedAt = optional(obj, "lastExpandedAt", date);
        s.timing = optional(obj, "timing", enumeration<ExpansionTiming>);
        s.caseMode = optional(obj, "caseMode", enumeration<CaseMode>);
        s.isRegex = optional(obj, "isRegex", boolean).value_or(false);
        s.prefixMode = optional(obj, "prefixMode", enumeration<PrefixMode>);
        rare.customPrefix = optional(obj, "customPrefix", jsonread::string).value_or("");
        rare.terminators = optional(obj, "terminators", record<Terminators>);
        rare.fields = optional(obj, "fields", [](const Json& list) {
                          return array(list, record<FormField>);
                      }).value_or(std::vector<FormField>{});
        rare.richText = optional(obj, "richText", base64);
        rare.script = optional(obj, "script", record<SnippetScript>);
        rare.ai = optional(obj, "ai", record<AIRequest>);
        // Every key outside Snippet::knownKeys is collected for toJson to write back.
        rare.extra = unknownFields(obj, knownKeySet());
        s.m_rare = std::move(rare);
        return s;
    });
}

} // namespace typlark::core
