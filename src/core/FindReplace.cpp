// SPDX-License-Identifier: GPL-3.0-or-later
// Find and replace over the library: the query and hit records, and the
// store's preview and apply.
#include "FindReplace.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <thread>
#include <unordered_map>

#include "SnippetStore.h"
#include "WorkerThreads.h"

namespace typlark::core {

namespace {

// The four searchable fields, in the order each snippet's hits are produced: content first, then
// label, abbreviation and notes. fieldFromRaw also walks this list.
constexpr std::array kFields{FindReplaceHit::Field::content, FindReplaceHit::Field::label,
                             FindReplaceHit::Field::abbreviation, FindReplaceHit::Field::notes};

// Compiles a UTF-8 pattern with ICU flags. Any compile error gives null, which both patternProblem
// and Replacer read as "does not compile"; the parse error details are not kept.
std::unique_ptr<icu::RegexPattern> compile(std::string_view pattern, std::uint32_t flags)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    // The unique_ptr owns the pattern ICU allocates, so it is released on every return path.
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<std::int32_t>(pattern.size()))),
        flags, parseError, status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return compiled;
}

// When a whole search must end: at its deadline, or when cancelled.
struct SearchEnd {
    // The default deadline is the clock's maximum. A SearchEnd built with no arguments, as the
    // usability check in findReplaceSearch builds it, therefore never ends and has no cancel flag.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    const std::atomic<bool>* cancelled = nullptr;

    bool reached() const
    {
        // The cancel flag is only polled, so a relaxed load is enough; it is checked before the
        // clock is read.
        return (cancelled != nullptr && cancelled->load(std::memory_order_relaxed))
            || std::chrono::steady_clock::now() >= deadline;
    }
};

// Counts and replaces the query's matches in one text.
class Replacer {
public:
    // Chooses a strategy once per query. Exact byte search (regex off, case on) needs nothing
    // prepared. An ASCII search text with case ignored keeps a lowercased copy for a fast path,
    // but still compiles a literal ICU pattern for texts with non-ASCII bytes. Every other query
    // goes only through ICU.
    explicit Replacer(const FindReplaceQuery& query, SearchEnd end = {})
        : m_query(query)
        , m_end(end)
    {
        if (!query.regex && query.caseSensitive) {
            return; // byte search, see apply()
        }
        // Example: find "Foo" with case ignored gives m_lowerFind "foo". A text like "FOO bar"
        // then takes the ASCII path, while a text containing "ö" still goes through the pattern
        // built below.
        if (!query.regex && isAscii(query.find)) {
            m_asciiFind = true;
            for (const char c : query.find) {
                m_lowerFind += lower(c);
            }
        }
        std::uint32_t flags = query.caseSensitive ? 0 : UREGEX_CASE_INSENSITIVE;
        std::string replacement = query.replace;
        if (!query.regex) {
            // UREGEX_LITERAL makes ICU match the search text character for character, so '.' or
            // '(' in it are not special.
            flags |= UREGEX_LITERAL;
            // The replacement is literal text: escape the template characters.
            replacement.clear();
            for (const char c : query.replace) {
                if (c == '$' || c == '\\') {
                    replacement += '\\';
                }
                replacement += c;
            }
        }
        // A pattern that does not compile leaves m_pattern and m_matcher null, so usable() is
        // false for any query that needs ICU.
        m_pattern = compile(query.find, flags);
        m_replacement = icu::UnicodeString::fromUTF8(replacement);
        if (m_pattern) {
            UErrorCode status = U_ZERO_ERROR;
            // One matcher is made per Replacer and reset onto each text in apply(), so a Replacer
            // holds per-text state. findReplaceSearch gives each worker its own.
            m_matcher.reset(m_pattern->matcher(status));
            if (U_FAILURE(status)) {
                m_matcher.reset();
            }
        }
    }

    // The byte path needs no matcher. Every other path needs one, the ASCII path included, because
    // a non-ASCII text falls back to ICU.
    bool usable() const { return (!m_query.regex && m_query.caseSensitive) || m_matcher != nullptr; }
    // True once a text hit the matcher's time or stack limit.
    bool stopped() const { return m_stopped; }

    // Bounds on one field's search, as the trigger matcher has: a pattern
    // that backtracks without end (`(a+)+$`) ends with an error instead of
    // holding the application for minutes. The time is in the engine's
    // steps, roughly milliseconds.
    static constexpr std::int32_t timeLimit = 250;
    // 8 MiB of backtracking stack for one field's match, in bytes, as setStackLimit takes it.
    static constexpr std::int32_t stackLimit = 8 * 1024 * 1024;

    // The number of matches and the replaced text; 0 matches gives nothing.
    std::optional<std::pair<std::int64_t, std::string>> apply(const std::string& text)
    {
        // The case-sensitive literal check comes first. The constructor returns before setting
        // m_asciiFind in that case, so m_asciiFind only ever applies to case-insensitive literals.
        if (!m_query.regex && m_query.caseSensitive) {
            return applyBytes(text);
        }
        if (!m_query.regex && m_asciiFind && isAscii(text)) {
            return applyAsciiIgnoringCase(text);
        }
        if (!m_matcher) {
            return std::nullopt;
        }
        // ICU works in UTF-16, so each field is converted in and, on a hit, converted back to
        // UTF-8.
        const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
        m_matcher->reset(input);
        UErrorCode status = U_ZERO_ERROR;
        // ICU calls return at once when status already holds a failure, so a failure in any of
        // these three calls shows up in the single check below.
        m_matcher->setTimeLimit(timeLimit, status);
        m_matcher->setStackLimit(stackLimit, status);
        // Called about once per time unit of a long match: the whole
        // search's end stops it within the field too.
        m_matcher->setMatchCallback(&Replacer::goOn, this, status);
        // A failure to set the limits is treated as a stop. The whole search then reports
        // tooSlowSentence instead of running a field without bounds.
        if (U_FAILURE(status)) {
            m_stopped = true;
            return std::nullopt;
        }
        icu::UnicodeString output;
        std::int64_t count = 0;
        // find() returns false both at the end of the text and on a limit error; the status checks
        // after the loop tell the two apart.
        while (m_matcher->find(status) && U_SUCCESS(status)) {
            ++count;
            m_matcher->appendReplacement(output, m_replacement, status);
            if (U_FAILURE(status)) {
                return std::nullopt; // a template naming a group the pattern lacks
            }
        }
        // These three statuses are the time limit, the stack limit and goOn returning false.
        // m_stopped lets the caller end the whole search instead of only skipping this field.
        if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW || status == U_REGEX_STOPPED_BY_CALLER) {
            m_stopped = true;
            return std::nullopt;
        }
        // Any other error, or no match at all, means no hit for this field.
        if (U_FAILURE(status) || count == 0) {
            return std::nullopt;
        }
        // output already holds everything up to the last replacement; appendTail adds the text
        // after the last match.
        m_matcher->appendTail(output);
        std::string after;
        output.toUTF8String(after);
        return std::make_pair(count, std::move(after));
    }

private:
    // ICU's match callback, with the Replacer as its context. Returning false makes the matcher
    // stop with U_REGEX_STOPPED_BY_CALLER, which apply() records in m_stopped.
    static UBool U_CALLCONV goOn(const void* context, std::int32_t)
    {
        return static_cast<UBool>(!static_cast<const Replacer*>(context)->m_end.reached());
    }

    static bool isAscii(std::string_view text)
    {
        // The unsigned char cast keeps bytes 0x80 and up from passing as ASCII where char is
        // signed.
        return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }

    // Only A-Z are folded and every other byte passes through unchanged. This is enough only
    // because the function is used on pure ASCII text and search text.
    static char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

    // ASCII text against an ASCII search text: no letter outside ASCII can
    // take part, so case folding is plain A-Z to a-z and the UTF-16 round
    // trip through the regex engine can be skipped.
    std::optional<std::pair<std::int64_t, std::string>> applyAsciiIgnoringCase(const std::string& text) const
    {
        const std::string& find = m_lowerFind;
        // A plain scan. At each start position it compares lowercased bytes until one differs, so
        // the worst case costs the text length times the search length.
        auto search = [&](std::size_t from) -> std::size_t {
            if (find.size() > text.size()) {
                return std::string::npos;
            }
            // The bound keeps i + k inside the text for every k below find.size(), so text[i + k]
            // stays in range.
            for (std::size_t i = from; i + find.size() <= text.size(); ++i) {
                if (lower(text[i]) != find[0]) {
                    continue;
                }
                std::size_t k = 1;
                while (k < find.size() && lower(text[i + k]) == find[k]) {
                    ++k;
                }
                if (k == find.size()) {
                    return i;
                }
            }
            return std::string::npos;
        };
        // Folding A-Z never changes length, so each match here is exactly find.size() bytes and
        // replaceEach can step past it by that length.
        return replaceEach(text, find.size(), search);
    }

    // Exact matching needs no case mapping: search the UTF-8 bytes, left to
    // right, occurrences not overlapping.
    std::optional<std::pair<std::int64_t, std::string>> applyBytes(const std::string& text) const
    {
        const std::string& find = m_query.find;
        // std::string::find returns npos when nothing is left, which replaceEach takes as the end.
        return replaceEach(text, find.size(), [&](std::size_t from) { return text.find(find, from); });
    }

    // Replaces every occurrence `search` finds (left to right, not
    // overlapping); none found is no change.
    template <typename Search>
    std::optional<std::pair<std::int64_t, std::string>> replaceEach(const std::string& text, std::size_t length,
                                                                    Search search) const
    {
        // The first search decides whether there is any hit, so a field with no match allocates
        // nothing.
        std::size_t at = search(0);
        if (at == std::string::npos) {
            return std::nullopt;
        }
        std::string after;
        std::int64_t count = 0;
        std::size_t from = 0;
        while (at != std::string::npos) {
            // Copies the unmatched bytes between the previous match's end and this match. The
            // replacement text is then inserted as given: these fast paths do no template
            // handling, which matches the escaping done for ICU in the literal case.
            after.append(text, from, at - from);
            after += m_query.replace;
            // Continuing after the whole match, not one byte later, keeps matches from
            // overlapping. Example: find "aa" in "aaaa" with replace "b" matches at 0 and 2,
            // giving count 2 and "bb".
            from = at + length;
            ++count;
            at = search(from);
        }
        after.append(text, from, std::string::npos);
        return std::make_pair(count, std::move(after));
    }

    // A reference, so the query must outlive the Replacer. In findReplaceSearch both live within
    // the same call.
    const FindReplaceQuery& m_query;
    SearchEnd m_end;
    bool m_stopped = false;
    bool m_asciiFind = false;
    // The lowercased search text; it stays empty unless m_asciiFind is set.
    std::string m_lowerFind;
    std::unique_ptr<icu::RegexPattern> m_pattern;
    std::unique_ptr<icu::RegexMatcher> m_matcher;
    icu::UnicodeString m_replacement;
};

// Maps a field to the snippet's text. Content is also the fallback for a value outside the enum.
const std::string& fieldOf(const Snippet& snippet, FindReplaceHit::Field field)
{
    switch (field) {
    case FindReplaceHit::Field::label:
        return snippet.label;
    case FindReplaceHit::Field::abbreviation:
        return snippet.abbreviation;
    case FindReplaceHit::Field::notes:
        return snippet.notes();
    case FindReplaceHit::Field::content:
        break;
    }
    return snippet.content;
}

std::string& fieldOf(Snippet& snippet, FindReplaceHit::Field field)
{
    // Shares the field choice with the const overload, so the two cannot disagree.
    // applyFindReplace writes new text through the returned reference.
    return const_cast<std::string&>(fieldOf(static_cast<const Snippet&>(snippet), field));
}

// Whether the query asked for this field. The trailing false only covers values outside the enum.
bool searches(const FindReplaceQuery& query, FindReplaceHit::Field field)
{
    switch (field) {
    case FindReplaceHit::Field::content:
        return query.searchContent;
    case FindReplaceHit::Field::label:
        return query.searchLabels;
    case FindReplaceHit::Field::abbreviation:
        return query.searchAbbreviations;
    case FindReplaceHit::Field::notes:
        return query.searchNotes;
    }
    return false;
}

} // namespace

// These names are what fieldFromRaw accepts and what FindReplaceHit::id puts after the snippet ID.
std::string_view toRaw(FindReplaceHit::Field field)
{
    switch (field) {
    case FindReplaceHit::Field::content:
        return "content";
    case FindReplaceHit::Field::label:
        return "label";
    case FindReplaceHit::Field::abbreviation:
        return "abbreviation";
    case FindReplaceHit::Field::notes:
        return "notes";
    }
    return "content";
}

// The inverse of toRaw, by a linear search over kFields; an unknown name gives nullopt. Example:
// "label" gives Field::label, while "Label" gives nothing.
std::optional<FindReplaceHit::Field> fieldFromRaw(std::string_view raw)
{
    for (const auto field : kFields) {
        if (toRaw(field) == raw) {
            return field;
        }
    }
    return std::nullopt;
}

std::string FindReplaceHit::id() const
{
    // Example: a hit in a snippet's notes gives the snippet's ID text followed by "-notes".
    return snippetID.toString() + "-" + std::string(toRaw(field));
}

std::optional<std::string> FindReplaceQuery::patternProblem() const
{
    // Only regex mode with a non-empty search is checked. The check compiles the pattern with no
    // flags and drops the compiled pattern.
    if (!regex || find.empty() || compile(find, 0)) {
        return std::nullopt;
    }
    return std::string("That is not a valid regular expression.");
}

const char* const FindReplaceQuery::tooSlowSentence =
    "That regular expression takes too long to search. Make it more specific; nothing was changed.";

Result<std::vector<FindReplaceHit>, std::string> findReplaceSearch(const std::vector<const SnippetGroup*>& searched,
                                                                   const FindReplaceQuery& query,
                                                                   const FindReplaceLimits& limits)
{
    std::vector<FindReplaceHit> hits;
    // A throwaway Replacer checks the query once. An empty search, or a pattern that does not
    // compile, gives an empty success rather than an error.
    if (query.find.empty() || !Replacer(query).usable()) {
        return hits;
    }
    // The total snippet count is used only to decide how many threads to start.
    std::size_t snippets = 0;
    for (const SnippetGroup* group : searched) {
        snippets += group->snippets.size();
    }
    // One deadline covers the whole search and is shared by every field on every thread.
    const SearchEnd end{std::chrono::steady_clock::now() + limits.budget, limits.cancelled};

    // Shared by all workers. Once any field stops, the other workers see it at their next field
    // and return; their partial hits are discarded below.
    std::atomic<bool> stopped{false};
    auto searchGroup = [&query, &stopped, &end](Replacer& replacer, const SnippetGroup& group,
                                                std::vector<FindReplaceHit>& out) {
        for (const auto& snippet : group.snippets) {
            for (const auto field : kFields) {
                // Checked before each field, so after a stop elsewhere a worker ends within one
                // field's search.
                if (stopped) {
                    return;
                }
                const std::string& text = fieldOf(snippet, field);
                // Empty and unrequested fields are skipped before the deadline check and never
                // reach the matcher.
                if (!searches(query, field) || text.empty()) {
                    continue;
                }
                if (end.reached()) {
                    stopped = true;
                    return;
                }
                auto replaced = replacer.apply(text);
                // Checked before the result is read: a stopped field also returns nullopt, which
                // would otherwise pass for "no match".
                if (replacer.stopped()) {
                    stopped = true;
                    return;
                }
                if (!replaced) {
                    continue;
                }
                // before keeps the field's whole text so applyFindReplace can tell whether the
                // field changed since this preview.
                out.push_back({snippet.id, group.name, snippet.displayLabel(), field, text, std::move(replaced->second),
                               replaced->first});
            }
        }
    };

    // A large library is searched on a few threads, one group at a time;
    // the groups' hits are then joined in order. The groups are only read.
    std::vector<std::vector<FindReplaceHit>> perGroup(searched.size());
    // Each worker claims the next group index with one atomic increment. Every group is therefore
    // searched once, each worker writes only the perGroup slots it claimed, and no lock is needed.
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        Replacer replacer(query, end);
        // Example: with three threads and five groups, indices 0 to 4 go out in claim order, and a
        // worker leaves once it draws 5 or more.
        for (std::size_t i = next++; i < searched.size(); i = next++) {
            searchGroup(replacer, *searched[i], perGroup[i]);
        }
    };
    // Example: 5,000 snippets on an eight-core machine gives min(4, 8, 5000/2000+1 = 3) = 3
    // threads, this one plus two helpers. Under 2,000 snippets the calling thread works alone.
    // std::max guards against hardware_concurrency returning 0.
    const std::size_t threads = std::min<std::size_t>(
        {4, std::max(1u, std::thread::hardware_concurrency()), snippets / 2000 + 1});
    WorkerThreads helpers;
    for (std::size_t t = 1; t < threads; ++t) {
        helpers.start(worker);
    }
    // The calling thread works too, which is why the count above includes it. The helpers are
    // joined before perGroup or stopped is read.
    worker();
    helpers.joinAll();
    // Cancellation is checked first because a cancel also makes end.reached() set stopped. It
    // gives an empty error text rather than tooSlowSentence.
    if (limits.cancelled != nullptr && limits.cancelled->load()) {
        return std::string();
    }
    if (stopped) {
        return std::string(FindReplaceQuery::tooSlowSentence);
    }
    // Joining the slots in index order keeps the hits in the caller's group order, whichever
    // thread finished first.
    for (auto& groupHits : perGroup) {
        std::move(groupHits.begin(), groupHits.end(), std::back_inserter(hits));
    }
    return hits;
}

namespace {

// Visits groups in the given order. It skips read-only groups and, when the query names a group,
// every other group, so neither preview nor copies ever include a read-only group.
template <typename Visit>
void eachSearchedGroup(const std::vector<SnippetGroup>& groups, const std::vector<std::size_t>& order,
                       const FindReplaceQuery& query, Visit visit)
{
    for (const auto index : order) {
        const SnippetGroup& group = groups[index];
        if (!group.readOnly && (!query.groupID || group.id == *query.groupID)) {
            visit(group);
        }
    }
}

} // namespace

Result<std::vector<FindReplaceHit>, std::string> SnippetStore::findReplacePreview(const FindReplaceQuery& query,
                                                                                  const FindReplaceLimits& limits) const
{
    std::vector<const SnippetGroup*> searched;
    // Pointers into m_groups are handed on. They stay valid only while the store's group vector is
    // not changed during the search.
    eachSearchedGroup(m_groups, orderedGroupIndices(), query,
                      [&](const SnippetGroup& group) { searched.push_back(&group); });
    return findReplaceSearch(searched, query, limits);
}

// Full copies of the groups a query would search, which findReplaceSearch can read without the
// store. An empty search gives none, as findReplaceSearch's early return does.
std::vector<SnippetGroup> SnippetStore::findReplaceGroups(const FindReplaceQuery& query) const
{
    std::vector<SnippetGroup> copies;
    if (query.find.empty()) {
        return copies;
    }
    eachSearchedGroup(m_groups, orderedGroupIndices(), query,
                      [&](const SnippetGroup& group) { copies.push_back(group); });
    return copies;
}

FindReplaceResult SnippetStore::applyFindReplace(const std::vector<FindReplaceHit>& hits)
{
    // By snippet, in the order first met, each snippet's hits in their order.
    std::vector<Uuid> order;
    // Groups the hits by snippet, so each snippet is read and updated once even when several of
    // its fields matched.
    std::unordered_map<Uuid, std::vector<const FindReplaceHit*>> bySnippet;
    for (const auto& hit : hits) {
        // try_emplace returns the existing entry for a repeated ID, so order records each snippet
        // once, at its first hit.
        auto [entry, inserted] = bySnippet.try_emplace(hit.snippetID);
        if (inserted) {
            order.push_back(hit.snippetID);
        }
        entry->second.push_back(&hit);
    }

    FindReplaceResult result;
    for (const auto& id : order) {
        // Here operator[] only finds entries, because every ID in order was inserted above.
        const auto& snippetHits = bySnippet[id];
        const auto stored = snippet(id);
        // A snippet no longer in the store has all of its hits skipped.
        if (!stored) {
            result.skipped += static_cast<std::int64_t>(snippetHits.size());
            continue;
        }
        // All hits are written into one copy, but each check compares against the stored original.
        // An earlier hit on another field of the same snippet therefore does not affect a later
        // check.
        Snippet changed = *stored;
        bool any = false;
        for (const FindReplaceHit* hit : snippetHits) {
            // The preview's text only fits the field it saw: an edit since
            // (in the editor, by sync) would be lost under it.
            if (fieldOf(*stored, hit->field) != hit->before) {
                ++result.skipped;
                continue;
            }
            // The hit's after text replaces the whole field, which is why the field must still
            // equal before.
            fieldOf(changed, hit->field) = hit->after;
            result.replacements += hit->count;
            any = true;
        }
        // update runs once per snippet, and only when at least one of its hits was written.
        if (any) {
            update(std::move(changed), now());
        }
    }
    return result;
}

} // namespace typlark::core
