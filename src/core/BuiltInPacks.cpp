// SPDX-License-Identifier: GPL-3.0-or-later
#include "BuiltInPacks.h"

#include <array>
#include <cstdint>

namespace typlark::core::BuiltInPacks {

namespace {

// One snippet of a pack as string literals; the pointers refer to literals with static storage, so
// an Entry owns nothing.
struct Entry {
    const char* abbreviation;
    const char* label;
    const char* content;
};

// Pack snippets are dated when the packs are first built in this process.
Date firstBuilt()
{
    // A function-local static is initialised once, on the first call, so every snippet of every
    // pack carries the same timestamp within a run, and a new run dates them anew.
    static const Date built = currentDate();
    return built;
}

template <std::size_t N>
Pack make(const char* id, const char* name, const char* summary, const char* symbol,
          const std::array<Entry, N>& entries)
{
    const Date built = firstBuilt();
    Pack pack{id, name, summary, symbol, {}};
    for (const Entry& entry : entries) {
        Snippet snippet;
        // The id hashes "packid/abbreviation", so abbreviations must stay unique within a pack;
        // "tm" in dates and in symbols still get different ids because "dates/tm" and "symbols/tm"
        // differ.
        snippet.id = stableID(std::string(id) + "/" + entry.abbreviation);
        snippet.label = entry.label;
        snippet.abbreviation = entry.abbreviation;
        snippet.content = entry.content;
        snippet.createdAt = built;
        snippet.modifiedAt = built;
        pack.snippets.push_back(std::move(snippet));
    }
    return pack;
}

} // namespace

const Pack& dates()
{
    // Built on the first call and kept for the process. The std::array size must equal the number
    // of entries written, since any extra slot would be value-initialised with null pointers that
    // the snippet strings would then be built from.
    static const Pack pack = make("dates", "Dates and Times", "The date in the shapes people actually ask for.",
                                  "calendar",
                                  std::array<Entry, 10>{{
                                      {"d", "Today, written out", "{date MMMM d, yyyy}"},
                                      {"ds", "Today, sortable", "{date yyyy-MM-dd}"},
                                      {"dt", "Date and time", "{date yyyy-MM-dd} {time h:mm a}"},
                                      {"t", "The time", "{time h:mm a}"},
                                      {"day", "Day of the week", "{date EEEE}"},
                                      {"tm", "Tomorrow", "{date +1d MMMM d, yyyy}"},
                                      {"yd", "Yesterday", "{date -1d MMMM d, yyyy}"},
                                      {"nw", "A week out", "{date +1w MMMM d, yyyy}"},
                                      {"nm", "A month out", "{date +1M MMMM d, yyyy}"},
                                      {"stamp", "A log stamp", "[{date yyyy-MM-dd} {time HH:mm:ss}]"},
                                  }});
    return pack;
}

const Pack& markdown()
{
    static const Pack pack = make("markdown", "Markdown", "The bits of Markdown nobody remembers the shape of.",
                                  "text.alignleft",
                                  std::array<Entry, 7>{{
                                      {"link", "A link", "[{Text}]({URL}){cursor}"},
                                      {"img", "An image", "![{Alt text}]({URL})"},
                                      {"code", "A fenced block", "```{Language}\n{cursor}\n```"},
                                      {"table", "A table", "| {Column} | {Column 2} |\n| --- | --- |\n| {cursor} |  |"},
                                      {"todo", "A checklist", "- [ ] {cursor}\n- [ ] \n- [ ] "},
                                      {"quote", "A quote", "> {cursor}"},
                                      {"hr", "A rule", "\n---\n"},
                                  }});
    return pack;
}

const Pack& symbols()
{
    static const Pack pack = make("symbols", "Symbols", "Characters with no key on the keyboard.", "textformat",
                                  std::array<Entry, 12>{{
                                      {"->", "Arrow, right", "\u2192"},
                                      {"<-", "Arrow, left", "\u2190"},
                                      {"=>", "Arrow, double", "\u21D2"},
                                      {"tm", "Trademark", "\u2122"},
                                      {"co", "Copyright", "\u00A9"},
                                      {"deg", "Degree", "\u00B0"},
                                      {"...", "Ellipsis", "\u2026"},
                                      {"x", "Times", "\u00D7"},
                                      {"chk", "Check", "\u2713"},
                                      {"shrug", "Shrug", "\u00AF\\_(\u30C4)_/\u00AF"},
                                      {"cmd", "Command key", "\u2318"},
                                      {"opt", "Option key", "\u2325"},
                                  }});
    return pack;
}

const Pack& html()
{
    static const Pack pack = make(
        "html", "HTML and CSS", "Tags and rules, with the caret where you carry on typing.",
        "chevron.left.forwardslash.chevron.right",
        std::array<Entry, 6>{{
            {"a", "Anchor", "<a href=\"{URL}\">{cursor}</a>"},
            {"div", "Div", "<div class=\"{Class}\">\n  {cursor}\n</div>"},
            {"ul", "List", "<ul>\n  <li>{cursor}</li>\n</ul>"},
            {"meta", "Viewport meta", "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"},
            {"flex", "Flex center", "display: flex;\nalign-items: center;\njustify-content: center;"},
            {"grid", "Grid columns",
             "display: grid;\ngrid-template-columns: repeat({Columns}, minmax(0, 1fr));\ngap: {Gap};"},
        }});
    return pack;
}

const Pack& lorem()
{
    static const Pack pack = make(
        "lorem", "Filler Text", "Something to paste into a mockup.", "text.justify",
        std::array<Entry, 6>{{
            {"lorem", "A sentence",
             "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut "
             "labore."},
            {"lorem2", "A paragraph",
             "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore "
             "et "
             "dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut "
             "aliquip "
             "ex ea commodo consequat."},
            {"name", "A person", "Jana Holt"},
            {"addr", "An address", "48 Larkspur Lane\nMillbrook, OR 97321"},
            {"tel", "A phone number", "(541) 555-0143"},
            {"email", "An email address", "jana.holt@example.com"},
        }});
    return pack;
}

const std::vector<Pack>& all()
{
    // Holds copies of the five packs, so these and the references returned by dates() and the
    // others are distinct objects with equal contents.
    static const std::vector<Pack> packs{dates(), markdown(), symbols(), html(), lorem()};
    return packs;
}

std::optional<Pack> pack(std::string_view id)
{
    // A linear search with exact, case-sensitive comparison; the found pack is returned by value,
    // so the caller gets its own copy of the snippets.
    for (const auto& candidate : all()) {
        if (candidate.id == id) {
            return candidate;
        }
    }
    return std::nullopt;
}

SnippetGroup group(const Pack& pack, std::int64_t order, Date now)
{
    SnippetGroup group;
    // A random id on every call: installing the same pack twice yields two groups with different
    // ids whose snippets share the same stable ids.
    group.id = Uuid::random();
    group.name = pack.name;
    // Installed packs get an empty prefix in global mode, fire on a delimiter, ignore case and
    // insert plain text only.
    group.prefix = "";
    group.prefixMode = PrefixMode::global;
    group.order = order;
    group.timing = ExpansionTiming::delimiter;
    group.caseMode = CaseMode::ignore;
    group.plainTextOnly = true;
    // The group is dated now, but its snippets keep the first-built date that make gave them.
    group.createdAt = now;
    group.modifiedAt = now;
    group.snippets = pack.snippets;
    group.readOnly = true;
    // packID ties the installed group back to its pack, by the same id that pack() searches for.
    group.packID = pack.id;
    return group;
}

Uuid stableID(std::string_view text)
{
    // Two 64-bit accumulators walk the bytes: the first xors the byte in and then multiplies, the
    // second adds the byte and then multiplies, so the same text always gives the same pair.
    std::uint64_t first = 0xcbf29ce484222325ULL;
    std::uint64_t second = 0x9e3779b97f4a7c15ULL;
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        first ^= byte;
        first *= 0x100000001b3ULL;
        second += byte;
        second *= 0x2545f4914f6cdd1dULL;
    }
    std::array<std::uint8_t, 16> bytes{};
    // Each hash is laid out big-endian: first fills bytes 0 to 7, second fills bytes 8 to 15.
    for (int i = 0; i < 8; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(first >> (56 - 8 * i));
        bytes[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(second >> (56 - 8 * i));
    }
    // Forces the version nibble to 4 and the top two bits of byte 8 to 10: a byte 6 of 0xA7
    // becomes 0x47, and a byte 8 of 0xFF becomes 0xBF. The other 122 bits still come from the
    // hashes.
    bytes[6] = static_cast<std::uint8_t>(0x40 | (bytes[6] & 0x0F));
    bytes[8] = static_cast<std::uint8_t>(0x80 | (bytes[8] & 0x3F));
    return Uuid(bytes);
}

} // namespace typlark::core::BuiltInPacks
