// SPDX-License-Identifier: GPL-3.0-or-later
#include "matcher/TriggerMatcher.h"

#include <algorithm>
#include <map>
#include <span>

#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "core/Unicode.h"
#include "matcher/CharacterKeys.h"
#include "matcher/GraphemeSplitter.h"
#include "matcher/RegexRule.h"
#include "matcher/SuffixTrie.h"

namespace typlark::matcher {

namespace detail {

// A rule as the matcher keeps it: its id, trigger and own expansion keys
// live in TriggerTables' columns (a large library has one rule per snippet).
struct RuleInfo {
    // Sentinel for a rule given no terminators of its own: rules() then leaves its terminators
    // empty, and its keySet stays 0, the delimiters' set.
    static constexpr std::uint32_t noOwnSet = 0xFFFFFFFFu;
    TimingRule timing = TimingRule::immediate;
    CaseRule caseRule = CaseRule::sensitive;
    bool isRegex = false;
    std::uint32_t keySet = 0; // index into TriggerTables::keySets
    std::uint32_t ownSet = noOwnSet; // index into TriggerTables::ownSets
};

// Everything built once from the rules and shared, read-only, by copies.
struct TriggerTables {
    // Indexed by rule position, like info and triggerEnds, so one index reaches every column of a
    // rule.
    std::vector<core::Uuid> ids;
    std::string triggers; // every rule's, one after another
    std::vector<std::uint32_t> triggerEnds; // where each rule's ends in `triggers`
    std::vector<CharacterSet> ownSets; // the rules' own expansion keys, each set once
    CharacterSet delimiters;
    CharacterSet anyTerminator;
    CharacterKeys keys;
    // Immediate rules and rules that wait for a key live in separate tries:
    // every keystroke looks for an immediate trigger, and in most libraries
    // few triggers are immediate. A walk looks only at the rules its
    // question can accept, so the answers are the same as from one trie.
    SuffixTrie exactImmediate;
    SuffixTrie foldedImmediate;
    SuffixTrie exactWaiting;
    SuffixTrie foldedWaiting;
    std::vector<RuleInfo> info;
    // Expansion-key sets as sorted keys; set 0 is the delimiters. Rules of
    // one group share theirs.
    std::vector<std::vector<std::uint32_t>> keySets;
    std::vector<std::uint32_t> anyTerminatorKeys; // sorted

    std::string_view trigger(std::uint32_t rule) const
    {
        // The rule's trigger spans from the previous rule's end, or 0 for the first rule, to its
        // own end. With triggers "abxyz" and triggerEnds {2, 5}, rule 1 begins at 2 with length 3
        // and gives "xyz".
        const std::uint32_t begin = rule == 0 ? 0 : triggerEnds[rule - 1];
        return std::string_view(triggers).substr(begin, triggerEnds[rule] - begin);
    }
};

} // namespace detail

namespace {

// The vector must be sorted, and keySets and anyTerminatorKeys are kept so.
bool containsKey(const std::vector<std::uint32_t>& sorted, std::uint32_t key)
{
    return std::binary_search(sorted.begin(), sorted.end(), key);
}

} // namespace

TriggerMatcher::TriggerMatcher(std::vector<MatchRule> rules, CharacterSet delimiters)
    : m_regexText(std::make_unique<icu::UnicodeString>())
{
    auto tables = std::make_shared<detail::TriggerTables>();
    tables->delimiters = std::move(delimiters);
    // Rules without their own terminators expand on the delimiters, so those keys always count as
    // terminators.
    tables->anyTerminator = tables->delimiters;

    // Maps a sorted key vector to its index in keySets, so rules with equal terminator sets share
    // one entry.
    std::map<std::vector<std::uint32_t>, std::uint32_t> setIds;
    // Interns each character, then sorts and removes duplicates so that equal sets compare equal
    // whatever their order. It returns the existing index for a known set, or appends the set and
    // returns the new index.
    auto keySetOf = [&](const CharacterSet& set) {
        std::vector<std::uint32_t> keys;
        keys.reserve(set.size());
        for (const Character& c : set) {
            keys.push_back(tables->keys.intern(c));
        }
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        const auto [it, added] = setIds.try_emplace(keys, static_cast<std::uint32_t>(tables->keySets.size()));
        if (added) {
            tables->keySets.push_back(std::move(keys));
        }
        return it->second;
    };
    // Called first so the delimiters get index 0, which is RuleInfo's default keySet.
    keySetOf(tables->delimiters);

    detail::SuffixTrie::Builder exactImmediate;
    detail::SuffixTrie::Builder foldedImmediate;
    detail::SuffixTrie::Builder exactWaiting;
    detail::SuffixTrie::Builder foldedWaiting;
    detail::GraphemeSplitter splitter;
    std::vector<std::string_view> characters;
    std::vector<std::uint32_t> reversed;
    // Deduplicates the rules' own terminator sets by value, so each distinct set is stored once in
    // ownSets.
    std::map<CharacterSet, std::uint32_t> ownSetIds;
    // Every rule gets an entry, including rules skipped below, so indices stay equal to positions
    // in `rules`.
    tables->info.resize(rules.size());
    tables->ids.reserve(rules.size());
    tables->triggerEnds.reserve(rules.size());
    // The lengths are summed first so `triggers` is allocated once.
    std::size_t triggerBytes = 0;
    for (const MatchRule& rule : rules) {
        triggerBytes += rule.trigger.size();
    }
    tables->triggers.reserve(triggerBytes);

    for (std::size_t i = 0; i < rules.size(); ++i) {
        const MatchRule& rule = rules[i];
        detail::RuleInfo& info = tables->info[i];
        tables->ids.push_back(rule.id);
        // Every rule's trigger is appended, even one that is empty, a regex or too long, so
        // rules() can return all of them.
        tables->triggers += rule.trigger;
        tables->triggerEnds.push_back(static_cast<std::uint32_t>(tables->triggers.size()));
        info.timing = rule.timing;
        info.caseRule = rule.caseRule;
        info.isRegex = rule.isRegex;
        if (rule.terminators) {
            info.keySet = keySetOf(*rule.terminators);
            // Adds this rule's terminators to the union that feed() checks before trying
            // delimiterMatch.
            tables->anyTerminator.insert(rule.terminators->begin(), rule.terminators->end());
            const auto [it, added] = ownSetIds.try_emplace(*rule.terminators,
                                                           static_cast<std::uint32_t>(tables->ownSets.size()));
            if (added) {
                tables->ownSets.push_back(*rule.terminators);
            }
            info.ownSet = it->second;
        }
        // An empty trigger is kept in the tables but never inserted, so it never matches.
        if (rule.trigger.empty()) {
            continue;
        }
        if (rule.isRegex) {
            // The regex remembers rule index i to reach its info and expansion keys. A pattern
            // that fails to compile is dropped from matching only. Every case rule other than
            // sensitive compiles case-insensitively.
            if (auto compiled = detail::RegexRule::compile(i, rule.trigger, rule.caseRule != CaseRule::sensitive)) {
                m_regexRules.push_back(std::move(*compiled));
            }
            continue;
        }
        splitter.split(rule.trigger, characters);
        // The ring holds at most `capacity` characters, so a longer trigger could never appear as
        // a suffix.
        if (characters.size() > capacity) {
            continue; // can never be held by the buffer
        }
        reversed.clear();
        const bool sensitive = rule.caseRule == CaseRule::sensitive;
        // The tries are walked from the newest typed character backwards, so each trigger is
        // inserted reversed: "abc" goes in as the keys of c, b, a.
        for (auto c = characters.rbegin(); c != characters.rend(); ++c) {
            // Case-sensitive rules are keyed by exact characters. The others are keyed by folded
            // ones, and the walk compares them with each typed character's folded key.
            reversed.push_back(sensitive ? tables->keys.intern(*c) : tables->keys.internFolded(*c));
        }
        const bool immediate = rule.timing == TimingRule::immediate;
        auto& trie = sensitive ? (immediate ? exactImmediate : exactWaiting)
                               : (immediate ? foldedImmediate : foldedWaiting);
        trie.insert(reversed, static_cast<std::uint32_t>(i));
    }

    // This runs after the loop, so the union includes every rule's set. It is sorted and
    // deduplicated for containsKey.
    for (const Character& c : tables->anyTerminator) {
        tables->anyTerminatorKeys.push_back(tables->keys.intern(c));
    }
    std::sort(tables->anyTerminatorKeys.begin(), tables->anyTerminatorKeys.end());
    tables->anyTerminatorKeys.erase(std::unique(tables->anyTerminatorKeys.begin(), tables->anyTerminatorKeys.end()),
                                    tables->anyTerminatorKeys.end());
    tables->exactImmediate = std::move(exactImmediate).build();
    tables->foldedImmediate = std::move(foldedImmediate).build();
    tables->exactWaiting = std::move(exactWaiting).build();
    tables->foldedWaiting = std::move(foldedWaiting).build();
    // From here on the tables are read-only and shared by every copy.
    m_tables = std::move(tables);
}

// Shares the tables and copies the compiled regexes and the typed buffer. It gets its own empty
// regex text, because prepareRegexText rebuilds that text and m_regexBoundaries before each regex
// use.
TriggerMatcher::TriggerMatcher(const TriggerMatcher& other)
    : Matcher(other)
    , m_tables(other.m_tables)
    , m_regexRules(other.m_regexRules)
    , m_regexText(std::make_unique<icu::UnicodeString>())
    , m_ring(other.m_ring)
    , m_start(other.m_start)
    , m_count(other.m_count)
    , m_nearMiss(other.m_nearMiss)
{
}

TriggerMatcher::TriggerMatcher(TriggerMatcher&& other) noexcept = default;
TriggerMatcher& TriggerMatcher::operator=(TriggerMatcher&& other) noexcept = default;
TriggerMatcher::~TriggerMatcher() = default;

TriggerMatcher& TriggerMatcher::operator=(const TriggerMatcher& other)
{
    // Copy-constructs, then move-assigns, so copying has one implementation.
    if (this != &other) {
        *this = TriggerMatcher(other);
    }
    return *this;
}

// Rebuilds each MatchRule from the columns in original order, including rules that matching left
// out.
std::vector<MatchRule> TriggerMatcher::rules() const
{
    const detail::TriggerTables& tables = *m_tables;
    std::vector<MatchRule> out;
    out.reserve(tables.ids.size());
    for (std::uint32_t i = 0; i < tables.ids.size(); ++i) {
        const detail::RuleInfo& info = tables.info[i];
        MatchRule& rule = out.emplace_back();
        rule.id = tables.ids[i];
        rule.trigger = std::string(tables.trigger(i));
        rule.timing = info.timing;
        rule.caseRule = info.caseRule;
        rule.isRegex = info.isRegex;
        // Only rules that gave their own terminators get them back. The others come back without
        // terminators, not with the delimiters.
        if (info.ownSet != detail::RuleInfo::noOwnSet) {
            rule.terminators = tables.ownSets[info.ownSet];
        }
    }
    return out;
}

const CharacterSet& TriggerMatcher::delimiters() const
{
    return m_tables->delimiters;
}

const CharacterSet& TriggerMatcher::anyTerminator() const
{
    return m_tables->anyTerminator;
}

std::string TriggerMatcher::bufferText() const
{
    return typedText(0, m_count);
}

// `first` and `end` count from the oldest buffered character, not from the ring's storage, and the
// texts are concatenated.
std::string TriggerMatcher::typedText(std::size_t first, std::size_t end) const
{
    std::string out;
    for (std::size_t i = first; i < end; ++i) {
        out += at(i).text;
    }
    return out;
}

// The ring keeps the newest `capacity` characters. When it is full, the oldest slot is overwritten
// and m_start moves past it. For example, with m_start 0 and m_count 64, slot 0 is reused and
// m_start becomes 1.
void TriggerMatcher::append(std::string_view character, std::uint32_t exact, std::uint32_t folded)
{
    Typed* slot = nullptr;
    if (m_count < capacity) {
        slot = &m_ring[(m_start + m_count) % capacity];
        ++m_count;
    } else {
        slot = &m_ring[m_start];
        m_start = (m_start + 1) % capacity;
    }
    slot->text.assign(character); // reuses the slot's storage
    slot->exact = exact;
    slot->folded = folded;
}

std::vector<std::string> TriggerMatcher::typed() const
{
    std::vector<std::string> out;
    out.reserve(m_count);
    for (std::size_t i = 0; i < m_count; ++i) {
        out.push_back(at(i).text);
    }
    return out;
}

// Keys are recomputed from this matcher's tables. Empty or invalid UTF-8 entries are dropped, and
// beyond `capacity` the oldest entries fall out through append.
void TriggerMatcher::takeOver(const std::vector<std::string>& typed)
{
    reset();
    // The keys are this matcher's own: the other one numbered characters
    // by its own triggers.
    const detail::CharacterKeys& keys = m_tables->keys;
    for (const auto& character : typed) {
        if (character.empty() || !detail::isValidUtf8(character)) {
            continue;
        }
        append(character, keys.exactKey(character), keys.foldedKey(character));
    }
}

void TriggerMatcher::backspace()
{
    // Only the newest character is dropped; m_start stays, so the older characters keep their
    // positions.
    if (m_count > 0) {
        --m_count;
    }
}

void TriggerMatcher::reset()
{
    // m_start is left as is; with m_count at 0, the next append writes to the slot at m_start.
    m_count = 0;
    m_nearMiss.reset();
}

bool TriggerMatcher::hasExpansionKey(std::uint32_t rule, std::uint32_t keyCode) const
{
    return containsKey(m_tables->keySets[m_tables->info[rule].keySet], keyCode);
}

// `node` follows one more typed character per step, newest first, so depth d means a trigger d
// characters long. A dead end ends the walk, because no longer trigger can share that suffix.
template <typename Accept>
std::optional<TriggerMatcher::Candidate> TriggerMatcher::longestSuffixRule(bool immediate, Accept&& accept) const
{
    std::optional<Candidate> best;
    // The member pointer picks which key of each typed character the trie is keyed by, exact or
    // folded.
    auto walk = [&](const detail::SuffixTrie& trie, std::uint32_t Typed::*key) {
        std::uint32_t node = 0;
        for (std::size_t d = 1; d <= m_count; ++d) {
            node = trie.child(node, at(m_count - d).*key);
            if (node == detail::SuffixTrie::none) {
                return;
            }
            // Rules at depth d can only tie or lose to a best that is already this long. Skipping
            // them keeps the earlier winner, which is how the exact walk beats the folded walk on
            // equal length.
            if (best && best->length >= d) {
                continue;
            }
            // Within a node, the rule listed first wins.
            for (const std::uint32_t rule : trie.rules(node)) {
                if (accept(rule)) {
                    best = Candidate{rule, d};
                    break;
                }
            }
        }
    };
    // The exact trie first, so it wins a tie with the folded one.
    walk(immediate ? m_tables->exactImmediate : m_tables->exactWaiting, &Typed::exact);
    walk(immediate ? m_tables->foldedImmediate : m_tables->foldedWaiting, &Typed::folded);
    return best;
}

std::optional<Match> TriggerMatcher::feed(std::string_view character, bool isRepeat)
{
    m_nearMiss.reset();
    // Any key repeat empties the buffer and matches nothing, so no trigger can match across a
    // repeat.
    if (isRepeat) {
        m_count = 0;
        return std::nullopt;
    }
    if (character.empty()) {
        return std::nullopt;
    }
    std::string cleaned;
    if (!detail::isValidUtf8(character)) {
        // Invalid UTF-8 is sanitized first, so the buffer and key lookups see valid text only.
        cleaned = core::unicode::sanitized(character);
        character = cleaned;
    }

    const detail::CharacterKeys& keys = m_tables->keys;
    const std::uint32_t exact = keys.exactKey(character);
    // For a key that may expand some rule: on a match the buffer is emptied and the key is not
    // kept. Without a match, the key is appended below like any other character.
    if (containsKey(m_tables->anyTerminatorKeys, exact)) {
        if (auto match = delimiterMatch(character, exact)) {
            m_count = 0;
            return match;
        }
    } else if (!detail::isLetterOrNumber(character)) {
        // A key outside every expansion-key set is in no rule's set.
        const auto missed = longestSuffixRule(false, [&](std::uint32_t rule) { return !hasExpansionKey(rule, exact); });
        // A near miss is a waiting rule that was fully typed and then followed by a non-letter,
        // non-digit key that is not among its expansion keys. It is cleared again on the next
        // feed.
        if (missed) {
            m_nearMiss = NearMiss{m_tables->ids[missed->rule], typedText(m_count - missed->length, m_count),
                                  std::string(character)};
        }
    }

    // The key is appended before the immediate check, so an immediate trigger may end with this
    // very character.
    append(character, exact, keys.foldedKey(character));
    if (auto match = immediateMatch()) {
        m_count = 0;
        return match;
    }
    return std::nullopt;
}

std::optional<Match> TriggerMatcher::immediateMatch() const
{
    // Any immediate rule qualifies, and only the typed trigger is deleted; no delimiter is
    // involved.
    const auto found = longestSuffixRule(true, [](std::uint32_t) { return true; });
    if (!found) {
        return std::nullopt;
    }
    const detail::RuleInfo& rule = m_tables->info[found->rule];
    Match match;
    match.ruleID = m_tables->ids[found->rule];
    match.typed = typedText(m_count - found->length, m_count);
    match.charactersToDelete = static_cast<int>(found->length);
    match.caseTransform = chooseCaseTransform(rule.caseRule, m_tables->trigger(found->rule), match.typed);
    return match;
}

// Rebuilds the buffer as UTF-16. m_regexBoundaries[i] is where character i starts, and the last
// entry is the total length. For the characters "é" and "a" it gives {0, 1, 2}; a character
// outside the BMP takes two units. Bad bytes become U+FFFD.
void TriggerMatcher::prepareRegexText()
{
    icu::UnicodeString& text = *m_regexText;
    text.remove();
    m_regexBoundaries.clear();
    m_regexBoundaries.push_back(0);
    for (std::size_t i = 0; i < m_count; ++i) {
        const std::string& c = at(i).text;
        const auto* s = reinterpret_cast<const uint8_t*>(c.data());
        const auto length = static_cast<int32_t>(c.size());
        for (int32_t j = 0; j < length;) {
            UChar32 cp = 0;
            U8_NEXT_OR_FFFD(s, j, length, cp);
            text.append(cp);
        }
        m_regexBoundaries.push_back(text.length());
    }
}

std::optional<Match> TriggerMatcher::delimiterMatch(std::string_view key, std::uint32_t keyCode)
{
    struct Found {
        std::uint32_t rule;
        std::size_t first; // buffered characters [first, end)
        std::size_t end;
        std::vector<std::string> captures;
        std::map<std::string, std::string> namedCaptures;
    };
    // The longest literal trigger whose rule takes this key sets the bar that a regex must beat.
    std::optional<Found> found;
    if (const auto literal = longestSuffixRule(false,
                                               [&](std::uint32_t rule) { return hasExpansionKey(rule, keyCode); })) {
        found = Found{literal->rule, m_count - literal->length, m_count, {}, {}};
    }

    // Over nothing typed a pattern can only match the empty text, which
    // does not count.
    bool textReady = false;
    for (detail::RegexRule& regex :
         m_count == 0 ? std::span<detail::RegexRule>() : std::span<detail::RegexRule>(m_regexRules)) {
        const auto rule = static_cast<std::uint32_t>(regex.index());
        if (!hasExpansionKey(rule, keyCode)) {
            continue;
        }
        // The UTF-16 text is built at most once per key, and only when some regex rule takes this
        // key.
        if (!textReady) {
            prepareRegexText();
            textReady = true;
        }
        auto result = regex.match(*m_regexText, m_regexBoundaries);
        if (!result) {
            continue;
        }
        // A literal wins a tie; a longer regex match wins.
        if (!found || result->endCharacter - result->firstCharacter > found->end - found->first) {
            found = Found{rule, result->firstCharacter, result->endCharacter, std::move(result->captures),
                          std::move(result->namedCaptures)};
        }
    }
    if (!found) {
        return std::nullopt;
    }

    const detail::RuleInfo& rule = m_tables->info[found->rule];
    // A key in alwaysConsumedTerminators() is swallowed, not typed, so only the trigger is
    // deleted. Otherwise the delimiter that reached the text is deleted too: typing "btw" then a
    // space gives 4.
    const bool consumed = alwaysConsumedTerminators().count(Character(key)) > 0;
    Match match;
    match.ruleID = m_tables->ids[found->rule];
    match.typed = typedText(found->first, found->end);
    match.charactersToDelete = static_cast<int>(found->end - found->first) + (consumed ? 0 : 1);
    match.delimiter = Character(key);
    // The delimiter is kept only for atDelimiterKeep rules, and never when the key was swallowed.
    match.keepsDelimiter = rule.timing == TimingRule::atDelimiterKeep && !consumed;
    match.swallowsKey = consumed;
    match.captures = std::move(found->captures);
    match.namedCaptures = std::move(found->namedCaptures);
    match.caseTransform = chooseCaseTransform(rule.caseRule, m_tables->trigger(found->rule), match.typed);
    return match;
}

} // namespace typlark::matcher
