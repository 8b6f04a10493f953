// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SnippetStore.h"

#include "app/editor/sheets/FindReplaceState.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "core/Unicode.h"

namespace typlark::app {

// One search's answer, handed from its worker to the GUI thread.
struct FindReplaceState::Search {
    // Atomic because the GUI thread sets it (a newer query, or the destructor) while the worker's
    // search reads it through `limits.cancelled`.
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable finished;
    // `done`, `taken` and `answer` are guarded by `mutex`. The worker sets `done`; the GUI thread
    // sets `taken`, so the answer is moved out once, either by refresh's own wait or by the posted
    // take, whichever runs first.
    bool done = false;
    bool taken = false;
    // Starts as an empty hit list; a failed search replaces it with its error text.
    core::Result<std::vector<core::FindReplaceHit>, std::string> answer = std::vector<core::FindReplaceHit>{};
};

FindReplaceState::FindReplaceState(SheetServices services, core::FindReplaceLimits limits)
    : m_services(services)
    , m_limits(limits)
{
}

FindReplaceState::~FindReplaceState()
{
    // Cancel the search still running, then revoke the guard so a take already posted to the
    // scheduler finds its token dead and never touches this object. Only then are the workers
    // joined.
    if (m_search) {
        m_search->cancelled = true;
    }
    m_guard.revoke();
    m_workers.joinAll();
}

void FindReplaceState::open()
{
    m_services.model.commit();
    m_query.groupID = m_services.model.groupID();
    refresh();
}

void FindReplaceState::setQuery(core::FindReplaceQuery query)
{
    if (query == m_query) {
        return;
    }
    m_query = std::move(query);
    refresh();
}

void FindReplaceState::refresh()
{
    // Any "replacements made" text belongs to the previous hits; `apply` sets it again after
    // calling this.
    m_applied.reset();
    m_leftAlone = 0;
    // The old search is only flagged, not waited for; its posted take is later refused by the
    // generation check in `take`.
    if (m_search) {
        m_search->cancelled = true;
    }
    // Incremented before the worker starts, so the worker and its posted take carry this search's
    // number, and every older take now mismatches.
    const std::uint64_t generation = ++m_generation;
    auto search = std::make_shared<Search>();
    m_search = search;
    // The store belongs to this thread: the worker reads its own copy.
    m_workers.start([search, generation, groups = m_services.store.findReplaceGroups(m_query), query = m_query,
                     limits = m_limits, &scheduler = m_services.model.scheduler(), token = m_guard.token(), this] {
        // `groups` is the worker's own copy, captured in the lambda, so these pointers stay valid
        // for the whole search.
        std::vector<const core::SnippetGroup*> searched;
        searched.reserve(groups.size());
        for (const auto& group : groups) {
            searched.push_back(&group);
        }
        // A per-search copy of the limits, pointed at this search's own cancel flag.
        core::FindReplaceLimits own = limits;
        own.cancelled = &search->cancelled;
        auto answer = core::findReplaceSearch(searched, query, own);
        {
            // Answer and `done` are written under the lock before notifying, so the waiting GUI
            // thread sees both together.
            std::lock_guard lock(search->mutex);
            search->answer = std::move(answer);
            search->done = true;
        }
        search->finished.notify_all();
        // Hands the result back on the GUI thread. `this` is captured raw; the token check keeps a
        // destroyed state from being used.
        scheduler.post([this, token, generation] {
            if (token.alive()) {
                take(generation, true);
            }
        });
    });
    {
        std::unique_lock lock(search->mutex);
        // Waits at most `patience` (30 ms). The predicate also covers a worker that finished
        // before the wait began, and spurious wakeups.
        search->finished.wait_for(lock, patience, [&] { return search->done; });
    }
    m_searching = false;
    // False means the worker is still running. Example: a 200 ms search returns false here, the
    // sheet shows "Searching…", and the posted take later runs with `later` true and calls
    // `resultsArrived`.
    if (!take(generation, false)) {
        m_searching = true;
        // Nothing stale stays choosable meanwhile.
        m_tooSlow = false;
        m_hits.clear();
        m_chosen.clear();
        m_chosenCount = 0;
    }
}

bool FindReplaceState::take(std::uint64_t generation, bool later)
{
    // A take posted by a superseded search lands here and is dropped.
    if (generation != m_generation || !m_search) {
        return false; // a later query's search has taken over
    }
    {
        std::lock_guard lock(m_search->mutex);
        // Guards against the second of the two possible takes (the synchronous one and the posted
        // one) moving an already moved answer.
        if (!m_search->done || m_search->taken) {
            return false;
        }
        m_search->taken = true;
        m_searching = false;
        // Any failed answer counts as too slow, and its hits are emptied.
        m_tooSlow = !m_search->answer.ok();
        m_hits = m_search->answer.ok() ? std::move(m_search->answer.value()) : std::vector<core::FindReplaceHit>{};
    }
    // Every new hit starts ticked, so the chosen count equals the hit count.
    m_chosen.assign(m_hits.size(), 1);
    m_chosenCount = m_hits.size();
    // Only the posted path notifies; on the synchronous path the hits are already in place when
    // refresh returns.
    if (later && resultsArrived) {
        resultsArrived();
    }
    return true;
}

void FindReplaceState::setChosen(std::size_t index, bool chosen)
{
    // Out of range or unchanged: nothing, so `m_chosenCount` keeps matching the number of non-zero
    // ticks.
    if (index >= m_chosen.size() || (m_chosen[index] != 0) == chosen) {
        return;
    }
    m_chosen[index] = chosen ? 1 : 0;
    m_chosenCount = chosen ? m_chosenCount + 1 : m_chosenCount - 1;
}

std::optional<std::string> FindReplaceState::problem() const
{
    // A pattern that does not compile is reported before a timed-out one.
    if (auto invalid = m_query.patternProblem()) {
        return invalid;
    }
    if (m_tooSlow) {
        return std::string(tooSlowSentence);
    }
    return std::nullopt;
}

std::string FindReplaceState::emptyMessage() const
{
    // Order: empty query, then a problem, then a running search, then no match.
    if (m_query.find.empty()) {
        return "Type something to find.";
    }
    if (auto text = problem()) {
        return *text;
    }
    if (m_searching) {
        return searchingSentence;
    }
    return "Nothing matches.";
}

std::string FindReplaceState::summary() const
{
    if (m_hits.empty()) {
        return " ";
    }
    return std::to_string(m_chosenCount) + " of " + std::to_string(m_hits.size()) + " chosen";
}

std::string FindReplaceState::replaceTitle() const
{
    return "Replace " + std::to_string(m_chosenCount);
}

std::optional<std::string> FindReplaceState::appliedText() const
{
    if (!m_applied) {
        return std::nullopt;
    }
    return counted(*m_applied, "replacement") + " made.";
}

std::optional<std::string> FindReplaceState::leftAloneText() const
{
    // Appears only alongside a replacement's text, and only when something was skipped.
    if (!m_applied || m_leftAlone == 0) {
        return std::nullopt;
    }
    return counted(m_leftAlone, "field")
        + (m_leftAlone == 1 ? " had changed and was left as it is." : " had changed and were left as they are.");
}

void FindReplaceState::apply()
{
    // Writes the editor's pending edit first, so the store holds it before the hits are applied.
    m_services.model.commit();
    std::vector<core::FindReplaceHit> taken;
    taken.reserve(m_chosenCount);
    for (std::size_t i = 0; i < m_hits.size(); ++i) {
        if (m_chosen[i] != 0) {
            taken.push_back(m_hits[i]);
        }
    }
    // The editor's draft follows the store by itself once nothing of the
    // user's is pending, which the commit above made sure of.
    const core::FindReplaceResult result = m_services.store.applyFindReplace(taken);
    m_services.expansion.rebuildMatcher();
    // Example: 5 ticked hits with 2 skipped leave 3 fields written.
    const auto written = static_cast<std::int64_t>(taken.size()) - result.skipped;
    m_services.recorder.record(core::FlightKind::store,
                               "find and replace: " + std::to_string(result.replacements) + " replacement(s) in "
                                   + std::to_string(written) + " field(s)");
    // `refresh` clears `m_applied` and `m_leftAlone`, so they are set after it; set before, the
    // message would be erased.
    refresh();
    m_applied = result.replacements;
    m_leftAlone = result.skipped;
    // Stays true for the rest of this state's life once any replacement was made.
    if (result.replacements > 0) {
        m_replacedAny = true;
    }
}

std::string FindReplaceState::excerpt(std::string_view text, std::string_view needle)
{
    std::string flat(text);
    // One byte replaces one byte, so byte offsets in `flat` still line up with the clusters below.
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    const std::vector<std::string> clusters = core::unicode::graphemes(flat);

    // A plain byte search, exact case, for the first occurrence only; an empty needle counts as no
    // occurrence.
    const std::size_t at = needle.empty() ? std::string::npos : flat.find(needle);
    if (at == std::string::npos) {
        std::string out;
        // No occurrence: the first 120 clusters, with no ellipsis even when cut.
        for (std::size_t i = 0; i < clusters.size() && i < 120; ++i) {
            out += clusters[i];
        }
        return out;
    }
    // The clusters holding the first and the last byte of the occurrence.
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t offset = 0;
    // Example: a 3-byte needle at byte 10 ends at byte 12.
    const std::size_t lastByte = at + needle.size() - 1;
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        const std::size_t next = offset + clusters[i].size();
        // `first` is set when the cluster spans `at`; the loop stops at the cluster spanning the
        // last byte, which is at or after it.
        if (at >= offset && at < next) {
            first = i;
        }
        if (lastByte >= offset && lastByte < next) {
            last = i;
            break;
        }
        offset = next;
    }
    // Example: an occurrence in clusters 50–51 shows clusters 10 up to 111, or fewer when the text
    // ends sooner.
    const std::size_t start = first >= 40 ? first - 40 : 0;
    const std::size_t end = std::min(clusters.size(), last + 1 + 60);
    // An ellipsis marks each side where clusters were left out.
    std::string out = start > 0 ? "\u2026 " : "";
    for (std::size_t i = start; i < end; ++i) {
        out += clusters[i];
    }
    if (end < clusters.size()) {
        out += " \u2026";
    }
    return out;
}

} // namespace typlark::app
