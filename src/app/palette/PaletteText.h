// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct UBreakIterator;
struct UCaseMap;

namespace typlark::app::palette {

// How a folded text splits into user-perceived characters.
enum class Characters : std::uint8_t {
    bytes, // ASCII without a carriage return: one byte, one character
    codePoints, // nothing joins code points (no marks, joiners, flags, Hangul jamo, CR LF)
    edges, // as ICU's break iterator says, kept as edge flags
};

// A folded field as the ranking reads it. With Characters::edges, edges[i]
// is 1 where a character starts or ends at byte i (size + 1 entries).
struct FoldedField {
    std::string_view text;
    Characters characters = Characters::bytes;
    const std::uint8_t* edges = nullptr;
};

// A folded query split into its characters once per search.
struct FoldedQuery {
    std::string_view text;
    std::vector<std::string_view> characters;
};

// The match factor of a folded field against a folded query: 1.0 exact, 0.9
// prefix, 0.7 contained, 0.5 less 0.05 per gap (at least 0.1) when the
// query's characters appear in order, 0 otherwise. Allocates nothing.
double matchFactor(FoldedField field, const FoldedQuery& query);

// Case folding and character edges with one ICU case map and one break
// iterator, reused for every text: opening them per text costs more than
// the work itself.
class TextFolder {
public:
    TextFolder();
    ~TextFolder();
    TextFolder(const TextFolder&) = delete;
    TextFolder& operator=(const TextFolder&) = delete;

    // Folds into `out` (replacing its content).
    void fold(std::string_view text, std::string& out);
    static bool isPlain(std::string_view text);
    // How a text splits; only Characters::edges needs appendEdges.
    static Characters charactersOf(std::string_view text);
    // Appends size + 1 edge flags for a text to `out`.
    void appendEdges(std::string_view text, std::vector<std::uint8_t>& out);
    // The text's characters as views into it.
    std::vector<std::string_view> characters(std::string_view text);

private:
    UCaseMap* m_caseMap = nullptr;
    UBreakIterator* m_breaks = nullptr;
};

} // namespace typlark::app::palette
