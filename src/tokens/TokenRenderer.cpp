// SPDX-License-Identifier: GPL-3.0-or-later
#include "TokenRenderer.h"

#include <algorithm>
#include <optional>

#include "core/Unicode.h"
#include "tokens/DateToken.h"
#include "tokens/KeyToken.h"
#include "tokens/Modifier.h"
#include "tokens/OutsideText.h"
#include "tokens/TextScan.h"

namespace typlark::tokens {

namespace {

constexpr auto npos = std::string_view::npos;

// State shared by every nested expansion of one rendering.
struct Pass {
    // Borrowed: a Pass must not outlive the render() call that made it.
    const RenderContext& context;
    // Names of the snippets being included on the current path, used to stop include cycles.
    std::vector<std::string> visiting;
    // Bodies of unresolved tokens, kept in first-appearance order without duplicates.
    std::vector<std::string> unresolved;
};

// Declared ahead because include() and expand() call each other.
void expand(std::string_view text, int depth, Pass& pass, std::string& out);

void addUnresolved(Pass& pass, std::string_view body)
{
    // A linear check keeps only the first appearance of a body.
    if (std::find(pass.unresolved.begin(), pass.unresolved.end(), body) == pass.unresolved.end()) {
        pass.unresolved.emplace_back(body);
    }
}

template <typename Map> const typename Map::mapped_type* find(const Map& map, std::string_view key)
{
    // The key is copied into a std::string because the RenderContext maps use the default
    // comparator, which needs a key of the map's type.
    const auto found = map.find(std::string(key));
    return found == map.end() ? nullptr : &found->second;
}

// Where the section that has just opened ends in `rest`: the start of its
// closing "{/}" and the position after it. Nested sections are skipped.
std::optional<std::pair<std::size_t, std::size_t>> sectionEnd(std::string_view rest)
{
    // Counts "{#...}" sections opened inside the section being closed.
    int nested = 0;
    std::size_t position = 0;
    while (true) {
        const std::size_t open = rest.find('{', position);
        if (open == npos) {
            return std::nullopt;
        }
        // Braces are paired as the scan finds them. In "{#x}b{/}c{/}" the first "{/}" closes the
        // nested "{#x}", and the second, reached at nesting 0, is returned.
        const std::size_t close = rest.find('}', open + 1);
        if (close == npos) {
            return std::nullopt;
        }
        const std::string_view body = rest.substr(open + 1, close - open - 1);
        if (body == "/") {
            if (nested == 0) {
                return std::make_pair(open, close + 1);
            }
            --nested;
        } else if (!body.empty() && body.front() == '#') {
            ++nested;
        }
        position = close + 1;
    }
}

std::string include(std::string_view includeName, int depth, Pass& pass)
{
    // The depth cap bounds how far includes can nest.
    if (depth >= TokenRenderer::maximumDepth) {
        return {};
    }
    // A name already on the include path yields empty text, so a snippet that includes itself,
    // directly or through others, stops instead of recursing.
    if (std::find(pass.visiting.begin(), pass.visiting.end(), includeName) != pass.visiting.end()) {
        return {};
    }
    const std::string name(includeName);
    // An unset lookup function counts as no snippet, which yields empty text.
    const std::optional<std::string> content = pass.context.snippet ? pass.context.snippet(name) : std::nullopt;
    if (!content) {
        return {};
    }
    // The included text's own tokens still make keys and carets; characters
    // in it that merely look like markers do not.
    const std::string template_ = cleanedOutsideText(*content);
    // The name is pushed only around this expansion, so sibling tokens can include the same
    // snippet again; only the snippets it sits inside block it.
    pass.visiting.push_back(name);
    std::string out;
    // The included content shares the Pass, so its unresolved tokens are reported with the outer
    // ones.
    expand(template_, depth + 1, pass, out);
    pass.visiting.pop_back();
    return out;
}

// The value of one token head, or no value when it is not a token this
// rendering can resolve.
std::optional<std::string> value(std::string_view head, int depth, Pass& pass)
{
    if (head.empty()) {
        return std::nullopt;
    }
    const RenderContext& context = pass.context;
    // The name is the text before the first space; the argument is everything after that space,
    // left unsplit.
    const std::size_t space = head.find(' ');
    const std::string_view name = head.substr(0, space);
    // "{1}" is a capture, "{1 more}" a fill-in: whether there is an argument matters.
    const bool hasArgument = space != npos;
    const std::string_view argument = hasArgument ? head.substr(space + 1) : std::string_view();
    // Keywords match in any case; capture, snippet and fill-in names keep the case they were
    // written in.
    const std::string keyword = detail::lowercased(name);

    if (keyword == "cursor") {
        // Only a marker is placed here; render() later turns it into the caret offset.
        return std::string(TokenRenderer::cursorMarker);
    }
    if (keyword == "clipboard") {
        const std::optional<std::string> text = context.clipboard ? context.clipboard() : std::nullopt;
        // The clipboard is read once per token. No value renders as empty text and still counts as
        // resolved.
        return text ? cleanedOutsideText(*text) : std::string();
    }
    if (keyword == "date") {
        return DateToken::render(argument, TokenRenderer::defaultDateFormat, context);
    }
    if (keyword == "time") {
        return DateToken::render(argument, TokenRenderer::defaultTimeFormat, context);
    }
    if (keyword == "key") {
        const std::optional<std::string> key = KeyToken::name(argument);
        if (!key) {
            // An unknown key name renders as nothing but is not reported as unresolved.
            return std::string();
        }
        // The key name is wrapped in markers so that split() can cut it out once the whole text is
        // expanded.
        std::string out(TokenRenderer::keyOpen);
        out += *key;
        out += TokenRenderer::keyClose;
        return out;
    }
    // Two spellings are accepted. In "{snippet:My Notes}" the name is "snippet:My" and the
    // argument is "Notes", which rejoin as "My Notes". The include name comes from `name`, not
    // `keyword`, so its case is kept.
    if (keyword == "snippet" || keyword.starts_with("snippet:")) {
        std::string includeName;
        if (keyword == "snippet") {
            includeName = argument;
        } else {
            includeName = name.substr(8);
            if (hasArgument) {
                includeName += ' ';
                includeName += argument;
            }
        }
        const std::string_view trimmed = detail::trimHorizontal(includeName);
        if (trimmed.empty()) {
            // A blank include name leaves the token unresolved.
            return std::nullopt;
        }
        return include(trimmed, depth, pass);
    }
    if (!hasArgument) {
        // A bare number is a positional capture: "{2}" reads captures[1]. "{0}" and numbers past
        // the end render empty rather than unresolved.
        if (const std::optional<std::int64_t> n = detail::parseSignedDecimal(name)) {
            const auto count = static_cast<std::int64_t>(context.captures.size());
            if (*n >= 1 && *n <= count) {
                return cleanedOutsideText(context.captures[static_cast<std::size_t>(*n - 1)]);
            }
            return std::string();
        }
        // Named captures are tried only for tokens without an argument.
        if (const std::string* capture = find(context.namedCaptures, name)) {
            return cleanedOutsideText(*capture);
        }
    }
    // The whole head is tried as a fill-in name first; only when that fails is the part before the
    // first space tried.
    if (const std::string* answer = find(context.fillIns, head)) {
        return cleanedOutsideText(*answer);
    }
    if (hasArgument) {
        if (const std::string* answer = find(context.fillIns, name)) {
            return cleanedOutsideText(*answer);
        }
    }
    // Anything else stays unresolved.
    return std::nullopt;
}

void token(std::string_view body, int depth, Pass& pass, std::string& out)
{
    // Modifiers follow the first "|". The head before it is trimmed of spaces and tabs.
    std::size_t bar = body.find('|');
    const std::string_view head = detail::trimHorizontal(body.substr(0, bar));
    std::optional<std::string> result = value(head, depth, pass);
    if (!result) {
        // An unresolved token is written back with its braces and modifiers, so the output shows
        // what was not filled.
        addUnresolved(pass, body);
        out += '{';
        out += body;
        out += '}';
        return;
    }
    // Modifiers apply left to right, each to the previous result: "{x|trim|upper}" trims, then
    // upper-cases. An empty piece such as the one between "||" is an unknown modifier and changes
    // nothing.
    while (bar != npos) {
        const std::size_t next = body.find('|', bar + 1);
        const std::string_view piece = body.substr(bar + 1, next == npos ? npos : next - bar - 1);
        *result = Modifier::apply(detail::trimHorizontal(piece), *result);
        bar = next;
    }
    out += *result;
}

void expand(std::string_view text, int depth, Pass& pass, std::string& out)
{
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t open = text.find('{', position);
        if (open == npos) {
            break;
        }
        // Literal text before the brace is copied unchanged.
        out.append(text.substr(position, open - position));
        const std::size_t close = text.find('}', open + 1);
        if (close == npos) {
            // No "}" follows, so no later "{" can open a tag either.
            position = open;
            break;
        }
        const std::string_view body = text.substr(open + 1, close - open - 1);
        // With "{a {b}", body is "a {b" and inner is 2. The text "{a " is emitted as literal, and
        // scanning restarts at "{b}".
        if (const std::size_t inner = body.rfind('{'); inner != npos) {
            // Every "{" before the last one ahead of this "}" is literal: its
            // would-be body holds another "{".
            const std::size_t lastOpen = open + 1 + inner;
            out.append(text.substr(open, lastOpen - open));
            position = lastOpen;
            continue;
        }
        // A token cannot span lines: this "{" becomes literal and scanning resumes just after it.
        if (body.find('\n') != npos) {
            out += '{';
            position = open + 1;
            continue;
        }
        position = close + 1;
        if (body.empty()) {
            // Empty braces stay literal.
            out += "{}";
        } else if (body == "/") {
            // A section end that closes nothing.
        } else if (body.front() == '#') {
            const std::string name(body.substr(1));
            const auto choice = pass.context.sections.find(name);
            // A section is included unless the context maps its name to false.
            const bool included = choice == pass.context.sections.end() || choice->second;
            const std::string_view rest = text.substr(position);
            if (const auto end = sectionEnd(rest)) {
                if (included) {
                    // An included body is expanded at the same depth; an excluded body is skipped,
                    // so its tokens are neither resolved nor reported.
                    expand(rest.substr(0, end->first), depth, pass, out);
                }
                // Scanning continues after the section's "{/}".
                position += end->second;
            } else if (!included) {
                // An excluded section with no "{/}" drops the rest of the text. An included one
                // just continues, its body read as ordinary text.
                return;
            }
        } else {
            token(body, depth, pass, out);
        }
    }
    // Copies literal text after the last token, or from an unclosed "{".
    if (position < text.size()) {
        out.append(text.substr(position));
    }
}

std::int64_t characterCount(std::string_view text)
{
    // ASCII without CR can be counted in bytes. CR is excluded because "\r\n" is one grapheme
    // cluster, so "a\r\nb" counts 3, not 4.
    const bool simple = std::all_of(text.begin(), text.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; });
    return static_cast<std::int64_t>(simple ? text.size() : core::unicode::graphemeCount(text));
}

// Cuts the expanded text at its key markers.
std::vector<Segment> split(const std::string& text)
{
    std::vector<Segment> segments;
    // With no key marker, the result is a single text segment, possibly empty.
    std::size_t position = text.find(TokenRenderer::keyOpen);
    if (position == npos) {
        segments.push_back(Segment::text(text));
        return segments;
    }
    std::string_view rest(text);
    while (true) {
        const std::size_t open = rest.find(TokenRenderer::keyOpen);
        if (open == npos) {
            break;
        }
        // Adjacent keys produce no empty text segment between them.
        if (open > 0) {
            segments.push_back(Segment::text(std::string(rest.substr(0, open))));
        }
        const std::size_t nameStart = open + TokenRenderer::keyOpen.size();
        const std::size_t close = rest.find(TokenRenderer::keyClose, nameStart);
        if (close == npos) {
            // An unterminated key marker is dropped on its own.
            rest.remove_prefix(nameStart);
            continue;
        }
        segments.push_back(Segment::key(std::string(rest.substr(nameStart, close - nameStart))));
        rest.remove_prefix(close + TokenRenderer::keyClose.size());
    }
    if (!rest.empty()) {
        segments.push_back(Segment::text(std::string(rest)));
    }
    return segments;
}

} // namespace

Rendered TokenRenderer::render(std::string_view content, const RenderContext& context)
{
    // A fresh Pass per render keeps unresolved names and the include path from leaking between
    // renderings.
    Pass pass{context, {}, {}};
    std::string expanded;
    // Only a capacity hint; the text may grow beyond it.
    expanded.reserve(content.size() + 32);
    expand(content, 0, pass, expanded);

    std::int64_t caretOffsetFromEnd = 0;
    // The first cursor marker sets the caret, and any later ones are removed. Example:
    // "ab{cursor}cd{cursor}" gives the text "abcd" with an offset of 2.
    if (const std::size_t caret = expanded.find(cursorMarker); caret != npos) {
        std::string tail = expanded.substr(caret + cursorMarker.size());
        // After an erase, the search resumes at the same index, because the following text has
        // moved into place.
        for (std::size_t more = tail.find(cursorMarker); more != npos; more = tail.find(cursorMarker, more)) {
            tail.erase(more, cursorMarker.size());
        }
        caretOffsetFromEnd = characterCount(tail);
        // The text is cut at the caret, and the tail, now free of markers, is appended back.
        expanded.resize(caret);
        expanded += tail;
    }
    return Rendered(split(expanded), caretOffsetFromEnd, std::move(pass.unresolved));
}

std::vector<std::string> TokenRenderer::fields(std::string_view content)
{
    // With the empty context, nothing resolves from answers, captures or snippets, so this lists
    // every fill-in name along with any other token that stays unresolved.
    return render(content, RenderContext::empty()).unresolved();
}

} // namespace typlark::tokens
