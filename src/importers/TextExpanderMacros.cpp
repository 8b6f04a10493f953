// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextExpanderMacros.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "TextTools.h"
#include "core/Unicode.h"

namespace typlark::importers {

namespace {

using Characters = std::vector<std::string>;

// Maps the one letter after % in a TextExpander date code to a date pattern, or returns an empty
// view when the letter is not a date code, which callers take as "no match". Letters are
// case-sensitive: "m" is the month ("MM") and "M" is minutes ("mm"). For example, "%e %B" gives "d
// MMMM".
std::string_view dateCode(std::string_view key)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> codes{{
        {"Y", "yyyy"}, {"y", "yy"},   {"m", "MM"}, {"d", "dd"},  {"e", "d"},   {"B", "MMMM"}, {"b", "MMM"},
        {"h", "MMM"},  {"A", "EEEE"}, {"u", "e"},  {"w", "e"},   {"a", "EEE"}, {"H", "HH"},   {"I", "hh"},
        {"M", "mm"},   {"S", "ss"},   {"p", "a"},  {"j", "DDD"}, {"Z", "zzz"}, {"z", "Z"},
    }};
    for (const auto& [code, pattern] : codes) {
        if (code == key) {
            return pattern;
        }
    }
    return {};
}

// Handles the letter after "%1", the unpadded variant of six codes, and gives the pattern without
// a leading zero. For example, "%1d" gives "d" where "%d" gives "dd". Any other letter gives an
// empty view, so code() rejects the whole "%1x".
std::string_view noZeroCode(std::string_view key)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> codes{{
        {"m", "M"},
        {"d", "d"},
        {"H", "H"},
        {"I", "h"},
        {"M", "m"},
        {"S", "s"},
    }};
    for (const auto& [code, pattern] : codes) {
        if (code == key) {
            return pattern;
        }
    }
    return {};
}

// Lists the graphemes that dateRun lets stand between two date codes and still counts as one run.
bool isSeparator(std::string_view c)
{
    return c == " " || c == "-" || c == "/" || c == "." || c == "," || c == ":";
}

// Only decides whether a %key:…% macro gets a note. The {key …} token is written either way.
bool isKeyName(std::string_view name)
{
    static constexpr std::array<std::string_view, 18> names{
        "tab",           "return", "enter", "esc",  "escape", "space", "delete", "backspace", "fwddelete",
        "forwarddelete", "up",     "down",  "left", "right",  "home",  "end",    "pageup",    "pagedown"};
    if (std::find(names.begin(), names.end(), name) != names.end()) {
        return true;
    }
    // f1 to f15
    if (name.size() < 2 || name.size() > 3 || name[0] != 'f' || name[1] < '1' || name[1] > '9') {
        return false;
    }
    if (name.size() == 2) {
        return true;
    }
    return name[1] == '1' && name[2] >= '0' && name[2] <= '5';
}

// Guesses at an arrow key from the one grapheme after %. step() adds a note each time this is
// used.
std::string_view arrowKey(std::string_view c)
{
    if (c == "^")
        return "up";
    if (c == "v")
        return "down";
    if (c == "<")
        return "left";
    if (c == ">")
        return "right";
    return {};
}

// Converts a date-math unit letter to the token's unit. Case matters, as "M" (months) and "m"
// (minutes) stay apart. An empty view makes dateMath fail.
std::string_view mathUnit(std::string_view c)
{
    if (c == "D")
        return "d";
    if (c == "W")
        return "w";
    if (c == "M")
        return "M";
    if (c == "Y")
        return "y";
    if (c == "H")
        return "h";
    if (c == "m")
        return "m";
    if (c == "S")
        return "s";
    return {};
}

// Tests the grapheme's first scalar for any Unicode numeric type, so non-ASCII digits also extend
// a date-math number. An empty or invalid grapheme gives -1 and counts as not a number.
bool isNumber(std::string_view c)
{
    const UChar32 scalar = text::firstScalar(c);
    return scalar >= 0 && u_getIntPropertyValue(scalar, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Covers LF, VT, FF and CR, then NEL, LS and PS. A CRLF grapheme starts with CR, so it matches
// too.
bool isLineBreak(std::string_view c)
{
    const UChar32 scalar = text::firstScalar(c);
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}

// Clamps to the end of the list, so callers can peek past it. Near the end, join(i, i + 10) is
// just shorter and cannot equal "%clipboard".
std::string join(const Characters& chars, std::size_t from, std::size_t to)
{
    std::string out;
    for (std::size_t i = from; i < to && i < chars.size(); ++i) {
        out += chars[i];
    }
    return out;
}

// Holds one macro's replacement text and the field or note it adds. A default-built value means
// the macro is removed with no output and no note.
struct MacroText {
    std::string text;
    std::optional<core::FormField> field;
    std::optional<std::string> note;
};

core::FormField makeField(std::string name, core::FormField::Kind kind)
{
    core::FormField field;
    field.name = std::move(name);
    field.kind = kind;
    field.on = true;
    return field;
}

// The first piece after the macro's own name that sets the key, trimmed.
std::optional<std::string> valueOf(std::string_view key, const std::vector<std::string>& pieces)
{
    // The key is matched against a lowercased piece, so "Name=" counts, but the value is cut from
    // the original piece and keeps its case. Index 0, the macro kind, is skipped. An empty value
    // ends the search at once, so the caller's default applies even if a later piece sets the key
    // again.
    const std::string wanted = std::string(key) + "=";
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        if (!core::unicode::lowercased(pieces[i]).starts_with(wanted)) {
            continue;
        }
        const auto equals = pieces[i].find('=');
        std::string value = text::trimBlanks(pieces[i].substr(equals + 1));
        if (value.empty()) {
            return std::nullopt;
        }
        return value;
    }
    return std::nullopt;
}

// Dispatches on the lowercased body but cuts slices from the original body, so "Snippet:Sig"
// becomes "{snippet:Sig}". The "fill:" test runs before the loop and cannot catch "filltext:" and
// the like, because those do not start with "fill:".
MacroText translateMacro(const std::string& body)
{
    const std::string lower = core::unicode::lowercased(body);
    if (lower.starts_with("snippet:")) {
        return {"{snippet:" + text::dropCharacters(body, 8) + "}", {}, {}};
    }
    if (lower.starts_with("key:")) {
        const std::string name = core::unicode::lowercased(text::dropCharacters(body, 4));
        MacroText out{"{key " + name + "}", {}, {}};
        if (!isKeyName(name)) {
            out.note = "%" + body + "% names a key Typlark does not know; it was kept as {key " + name + "}.";
        }
        return out;
    }
    if (lower.starts_with("fill:")) {
        // An empty fill name returns an empty MacroText, so the macro vanishes without a field or
        // a note.
        std::string name = text::trimBlanks(text::dropCharacters(body, 5));
        if (name.empty()) {
            return {};
        }
        return {"{" + name + "}", makeField(name, core::FormField::Kind::text), {}};
    }
    for (std::string_view kind : {"filltext:", "fillarea:", "fillpopup:", "filldate:", "fillpart:"}) {
        if (!lower.starts_with(kind)) {
            continue;
        }
        // Splits on colons and drops empty pieces. For example,
        // "fillpopup:name=Size:S:M:default=L" gives {"fillpopup","name=Size","S","M","default=L"},
        // so the name is "Size" and the choices are L, S, M, with the default put in front because
        // it was missing.
        std::vector<std::string> pieces;
        std::size_t start = 0;
        // After a trailing colon, start equals the size. The find then fails, nothing is pushed
        // and the loop breaks.
        while (start <= body.size()) {
            const auto colon = body.find(':', start);
            const auto end = colon == std::string::npos ? body.size() : colon;
            if (end > start) {
                pieces.push_back(body.substr(start, end - start));
            }
            if (colon == std::string::npos) {
                break;
            }
            start = colon + 1;
        }
        // Unnamed fields all become "Field". applyMacro then keeps only the first of them as a
        // field.
        const std::string name = valueOf("name", pieces).value_or("Field");
        const std::string defaultValue = valueOf("default", pieces).value_or("");
        const std::string format = valueOf("format", pieces).value_or("");
        std::vector<std::string> choices;
        // Every piece after the kind that has no '=' counts as a choice, whatever the field kind.
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            if (pieces[i].find('=') == std::string::npos) {
                choices.push_back(pieces[i]);
            }
        }
        if (!defaultValue.empty() && std::find(choices.begin(), choices.end(), defaultValue) == choices.end()) {
            choices.insert(choices.begin(), defaultValue);
        }
        core::FormField::Kind fieldKind = core::FormField::Kind::text;
        if (kind == "fillarea:") {
            fieldKind = core::FormField::Kind::area;
        } else if (kind == "fillpopup:") {
            fieldKind = core::FormField::Kind::popup;
        } else if (kind == "filldate:") {
            fieldKind = core::FormField::Kind::date;
        } else if (kind == "fillpart:") {
            fieldKind = core::FormField::Kind::section;
        }
        core::FormField field = makeField(name, fieldKind);
        field.defaultValue = defaultValue;
        field.choices = std::move(choices);
        if (fieldKind == core::FormField::Kind::date) {
            // The date pattern comes from the format= piece. With no such piece it is empty.
            field.dateFormat = TextExpanderMacros::strftime(format);
        }
        // Sections open with {#name}. A later %fillpartend% closes them with {/}.
        const std::string token = fieldKind == core::FormField::Kind::section ? "{#" + name + "}" : "{" + name + "}";
        return {token, std::move(field), {}};
    }
    if (lower == "fillpartend") {
        return {"{/}", {}, {}};
    }
    // These two markers are removed silently, with no note.
    if (lower == "filltop" || lower == "fillcomplete") {
        return {};
    }
    // Reached for any other body that bracketed() accepted, that is one with a colon.
    return {"%" + body + "%",
            {},
            "%" + body + "% is a TextExpander macro Typlark does not translate; it is kept as written."};
}

// Walks the text once, grapheme by grapheme. m_out builds the content, fields and notes. m_pending
// holds date-math steps until the next date run takes them. run() moves m_out out, so each
// Translator is used once.
class Translator {
public:
    explicit Translator(std::string_view text)
        : m_chars(core::unicode::graphemes(text))
    {
    }

    TextExpanderMacros::Translation run()
    {
        // Each step returns an index past i, so the loop always ends.
        std::size_t i = 0;
        while (i < m_chars.size()) {
            i = step(i);
        }
        // Math still pending at the end had no date to apply to. It is reported and dropped.
        flushMath();
        return std::move(m_out);
    }

private:
    const std::string& at(std::size_t i) const
    {
        // The static empty string lets lookahead such as at(i + 2) compare past the end without a
        // bounds check.
        static const std::string none;
        return i < m_chars.size() ? m_chars[i] : none;
    }

    std::size_t step(std::size_t i)
    {
        // The order of tests below decides how to read an ambiguous "%x". It goes escapes, cursor,
        // clipboard, known macros, date math, date runs, other bracketed bodies, arrows, then keep
        // as written. Plain text does not flush pending math, so "%@+1D in %d" still shifts %d.
        const std::string& c = m_chars[i];
        if (c != "%") {
            m_out.content += c;
            return i + 1;
        }
        if (i + 1 == m_chars.size()) {
            m_out.content += "%";
            m_out.notes.push_back("A trailing % was kept as written.");
            return i + 1;
        }
        const std::string& d = m_chars[i + 1];
        // "%%" is an escaped percent sign and consumes both graphemes.
        if (d == "%") {
            m_out.content += "%";
            return i + 2;
        }
        if (d == "|") {
            // Cursor, clipboard and macros flush pending math first, so a math step never carries
            // past them to a later date.
            flushMath();
            m_out.content += "{cursor}";
            return i + 2;
        }
        if (join(m_chars, i, i + 10) == "%clipboard") {
            flushMath();
            m_out.content += "{clipboard}";
            return i + 10;
        }
        // A bracketed macro that names a known macro wins over a date run
        // that happens to start with its first letter: "%Snippet:sig%" is a
        // snippet, not "%S" (seconds) followed by text.
        if (const auto macro = bracketed(i); macro && knownMacro(macro->first)) {
            return applyMacro(*macro);
        }
        if (d == "@") {
            // If this is not valid date math (for example "%@x"), control falls through to the
            // later tests.
            if (const auto step = dateMath(i)) {
                if (step->first == "reset") {
                    m_pending.clear();
                } else {
                    m_pending.push_back(step->first);
                }
                return step->second;
            }
        }
        // For example, "%@+1D%Y-%m-%d" first stores "+1d", then this run gives "{date +1d
        // yyyy-MM-dd}". The pending steps go in front in the order they were written.
        if (const auto run = dateRun(i)) {
            std::string token = "{date ";
            for (const auto& pending : m_pending) {
                token += pending + " ";
            }
            token += run->first + "}";
            m_out.content += token;
            m_pending.clear();
            return run->second;
        }
        // Only bodies that knownMacro rejected get here, such as "%foo:bar%". They come back kept
        // as written, with a note.
        if (const auto macro = bracketed(i)) {
            return applyMacro(*macro);
        }
        if (const auto name = arrowKey(d); !name.empty()) {
            m_out.content += "{key " + std::string(name) + "}";
            m_out.notes.push_back("%" + d + " was read as the " + std::string(name) + " arrow key and became {key "
                                  + std::string(name) + "}. TextExpander does not document it; check this one.");
            return i + 2;
        }
        // An unknown "%x" consumes two graphemes. The rest of the text is read normally.
        m_out.content += "%" + d;
        m_out.notes.push_back("%" + d
                              + " is not a macro Typlark knows; it was kept as written. Replace it with a {key \u2026} "
                                "token if it was meant to press a key.");
        return i + 2;
    }

    static bool knownMacro(const std::string& body)
    {
        const std::string lower = core::unicode::lowercased(body);
        // The "fill" prefix covers every fill kind, including fillpartend, filltop and
        // fillcomplete.
        return lower.starts_with("snippet:") || lower.starts_with("key:") || lower.starts_with("fill");
    }

    std::size_t applyMacro(const std::pair<std::string, std::size_t>& macro)
    {
        // Flushes pending math, because a macro between date math and a date breaks the link.
        flushMath();
        MacroText translated = translateMacro(macro.first);
        m_out.content += translated.text;
        if (translated.field) {
            // Fields are compared by case-folded name, and the first one wins. A later
            // "%fill:name%" adds its token but not a second field.
            const std::string folded = core::unicode::caseFolded(translated.field->name);
            const bool present = std::any_of(m_out.fields.begin(), m_out.fields.end(), [&](const core::FormField& f) {
                return core::unicode::caseFolded(f.name) == folded;
            });
            if (!present) {
                m_out.fields.push_back(std::move(*translated.field));
            }
        }
        if (translated.note) {
            m_out.notes.push_back(std::move(*translated.note));
        }
        // Returns the index just past the closing %.
        return macro.second;
    }

    void flushMath()
    {
        if (m_pending.empty()) {
            return;
        }
        std::string steps;
        for (const auto& step : m_pending) {
            // Joins the steps with single spaces, for example "+1d -2w". The note is added once,
            // then the list is cleared.
            steps += (steps.empty() ? "" : " ") + step;
        }
        m_out.notes.push_back("Date math " + steps + " had no date after it and was dropped.");
        m_pending.clear();
    }

    // (step, end) of a date-math step at i.
    std::optional<std::pair<std::string, std::size_t>> dateMath(std::size_t i) const
    {
        // Reset is tested before the sign, because "%@reset" has no sign at i + 2.
        if (join(m_chars, i, i + 7) == "%@reset") {
            return std::make_pair(std::string("reset"), i + 7);
        }
        // i + 2 is the first grapheme after "%@".
        const std::string& sign = at(i + 2);
        if (sign != "+" && sign != "-") {
            return std::nullopt;
        }
        std::size_t j = i + 3;
        std::string digits;
        while (j < m_chars.size() && isNumber(m_chars[j])) {
            digits += m_chars[j++];
        }
        // Needs at least one digit and a unit grapheme after them. "%@+1" at the end of the text
        // fails. "%@-2W" gives "-2w", ending at i + 5.
        if (digits.empty() || j >= m_chars.size()) {
            return std::nullopt;
        }
        const auto unit = mathUnit(m_chars[j]);
        if (unit.empty()) {
            return std::nullopt;
        }
        return std::make_pair(sign + digits + std::string(unit), j + 1);
    }

    // (pattern, end) of a date code at p.
    std::optional<std::pair<std::string, std::size_t>> code(std::size_t p) const
    {
        if (at(p) != "%" || p + 1 >= m_chars.size()) {
            return std::nullopt;
        }
        // "1" is not a dateCode letter, so "%1" can only mean the unpadded form.
        if (m_chars[p + 1] != "1") {
            const auto pattern = dateCode(m_chars[p + 1]);
            if (pattern.empty()) {
                return std::nullopt;
            }
            return std::make_pair(std::string(pattern), p + 2);
        }
        if (p + 2 >= m_chars.size()) {
            return std::nullopt;
        }
        const auto pattern = noZeroCode(m_chars[p + 2]);
        if (pattern.empty()) {
            return std::nullopt;
        }
        return std::make_pair(std::string(pattern), p + 3);
    }

    // Chains codes greedily, allowing up to three separator graphemes between them. For example,
    // "%d.%m.%Y" gives "dd.MM.yyyy". Separators with no code after them are not consumed. The run
    // ends before them and step() copies them as plain text.
    std::optional<std::pair<std::string, std::size_t>> dateRun(std::size_t i) const
    {
        auto run = code(i);
        if (!run) {
            return std::nullopt;
        }
        while (true) {
            std::size_t j = run->second;
            std::string separators;
            while (j < m_chars.size() && j - run->second < 3 && isSeparator(m_chars[j])) {
                separators += m_chars[j++];
            }
            const auto next = code(j);
            if (!next) {
                return run;
            }
            run->first += separators + next->first;
            run->second = next->second;
        }
    }

    // (body, end) of a %…% macro at i: a body with a colon or one of the
    // colon-less fill macros, on one line.
    std::optional<std::pair<std::string, std::size_t>> bracketed(std::size_t i) const
    {
        // Scans to the next %. A line break aborts the scan, so a stray % cannot swallow the lines
        // after it.
        std::size_t j = i + 1;
        while (j < m_chars.size() && m_chars[j] != "%") {
            if (isLineBreak(m_chars[j])) {
                return std::nullopt;
            }
            ++j;
        }
        if (j >= m_chars.size()) {
            return std::nullopt;
        }
        std::string body = join(m_chars, i + 1, j);
        const std::string lower = core::unicode::lowercased(body);
        // Rejecting bodies without a colon keeps "%d %" and similar date text from being read as a
        // macro.
        if (body.find(':') == std::string::npos && lower != "fillpartend" && lower != "filltop"
            && lower != "fillcomplete") {
            return std::nullopt;
        }
        return std::make_pair(std::move(body), j + 1);
    }

    // Graphemes, so every index and offset counts user-visible characters, not bytes.
    Characters m_chars;
    TextExpanderMacros::Translation m_out;
    // Date-math steps such as "+1d" that wait for the next date run.
    std::vector<std::string> m_pending;
};

} // namespace

TextExpanderMacros::Translation TextExpanderMacros::translate(std::string_view text)
{
    // A fresh Translator for each call means no state is kept between texts.
    return Translator(text).run();
}

std::vector<core::FormField> TextExpanderMacros::fields(std::string_view text)
{
    // Runs the whole translation and keeps only the fields.
    return translate(text).fields;
}

// Only the single-letter codes of dateCode are rewritten. Any other % and the grapheme after it
// are copied unchanged, so "%1d" stays "%1d". A trailing % is kept too.
std::string TextExpanderMacros::strftime(std::string_view format)
{
    std::string out;
    const Characters chars = core::unicode::graphemes(format);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] == "%" && i + 1 < chars.size()) {
            if (const auto pattern = dateCode(chars[i + 1]); !pattern.empty()) {
                out += pattern;
                ++i;
                continue;
            }
        }
        out += chars[i];
    }
    return out;
}

} // namespace typlark::importers
