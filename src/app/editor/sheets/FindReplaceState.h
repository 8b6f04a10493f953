// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/editor/sheets/SheetServices.h"
#include "core/FindReplace.h"
#include "core/LifetimeGuard.h"
#include "core/WorkerThreads.h"

namespace typlark::app {

// The find and replace sheet without its widgets: the query, the hits of
// the last search with their ticks, and the replacement. Every change of the
// query searches again and ticks every hit.
//
// A search runs on a worker thread over a copy of the groups it reads, held
// to one time budget; its hits come back through the scheduler, and those of
// a query that has since changed are dropped. A search that ends within
// `patience` is waited for, so typing shows no flicker; a longer one shows
// "Searching…" and `resultsArrived` runs when it ends.
class FindReplaceState {
public:
    explicit FindReplaceState(SheetServices services, core::FindReplaceLimits limits = {});
    ~FindReplaceState();
    FindReplaceState(const FindReplaceState&) = delete;
    FindReplaceState& operator=(const FindReplaceState&) = delete;

    static constexpr std::chrono::milliseconds patience{30};

    // The hits of a search that outlasted `patience` are in.
    std::function<void()> resultsArrived;
    bool searching() const { return m_searching; }
    // Searches whose threads have not ended, the dropped ones included.
    std::size_t searchesRunning() const { return m_workers.running(); }

    // When the sheet appears: the editor's pending edit is written first, so
    // the search sees it, and the search starts in the sidebar's group.
    void open();

    const core::FindReplaceQuery& query() const { return m_query; }
    // Searches again when the query differs.
    void setQuery(core::FindReplaceQuery query);
    void refresh();

    const std::vector<core::FindReplaceHit>& hits() const { return m_hits; }
    bool isChosen(std::size_t index) const { return index < m_chosen.size() && m_chosen[index] != 0; }
    void setChosen(std::size_t index, bool chosen);
    std::size_t chosenCount() const { return m_chosenCount; }

    // The sentence for a pattern that cannot be searched: it does not
    // compile, or it ran into the time limit.
    std::optional<std::string> problem() const;
    // What the empty hit area says, and whether in the warning colour.
    std::string emptyMessage() const;
    bool emptyIsWarning() const { return problem().has_value(); }
    // "2 of 3 chosen"; a single space without hits.
    std::string summary() const;
    // "Replace 3".
    std::string replaceTitle() const;
    // "3 replacements made." after a replacement, until the next search.
    std::optional<std::string> appliedText() const;
    // "1 field had changed and was left as it is.", when the last
    // replacement skipped fields edited since the search.
    std::optional<std::string> leftAloneText() const;
    bool replacedAny() const { return m_replacedAny; }

    // Writes the ticked hits whose fields still hold what the search saw,
    // rebuilds the matcher, records the event and searches again.
    void apply();

    // The text around the first occurrence of the needle: 40 characters
    // before it, 60 after, "… " and " …" where it was cut; without an
    // occurrence the first 120 characters. Line feeds read as spaces;
    // characters are grapheme clusters.
    static std::string excerpt(std::string_view text, std::string_view needle);

    static constexpr const char* tooSlowSentence = "That pattern takes too long to search.";
    static constexpr const char* searchingSentence = "Searching\u2026";

private:
    struct Search;
    // Takes the answer of the search of this generation, if it is the
    // latest, finished and still untaken; `later`: from the scheduler.
    bool take(std::uint64_t generation, bool later);

    SheetServices m_services;
    core::FindReplaceQuery m_query;
    std::vector<core::FindReplaceHit> m_hits;
    std::vector<char> m_chosen;
    std::size_t m_chosenCount = 0;
    bool m_tooSlow = false;
    std::optional<std::int64_t> m_applied;
    std::int64_t m_leftAlone = 0;
    bool m_replacedAny = false;
    core::FindReplaceLimits m_limits;
    bool m_searching = false;
    std::uint64_t m_generation = 0;
    std::shared_ptr<Search> m_search;
    core::LifetimeGuard m_guard;
    // Last: joined first when the state goes.
    core::WorkerThreads m_workers;
};

} // namespace typlark::app
