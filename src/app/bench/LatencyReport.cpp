// SPDX-License-Identifier: GPL-3.0-or-later
#include "LatencyReport.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "core/AtomicFile.h"

namespace typlark::app {

namespace {

// Every trial's text is cut from repeats of this sentence; it ends in a space so that consecutive
// copies stay separate words.
constexpr std::string_view kSentence =
    "the quick brown fox jumps over a lazy dog while the kettle boils and nobody says anything at all ";

} // namespace

std::string LatencyBench::filler(std::int64_t length)
{
    // The sentence is ASCII, so characters are bytes.
    std::string out;
    // Zero or negative lengths give an empty string here, before the cast to size_t below could
    // turn a negative length into a huge size.
    if (length <= 0) {
        return out;
    }
    const auto n = static_cast<std::size_t>(length);
    // The last append can overshoot n by up to one sentence before resize trims it, so reserving
    // one extra sentence avoids a second allocation.
    out.reserve(n + kSentence.size());
    while (out.size() < n) {
        out += kSentence;
    }
    // For length 10 the loop appends one whole sentence and resize keeps "the quick ".
    out.resize(n);
    return out;
}

double LatencyBench::percentile(const std::vector<double>& sorted, double p)
{
    if (sorted.empty()) {
        return 0;
    }
    // The rank runs from 0 to size-1. For example, 25 sorted times with p=95 give rank 0.95*24 =
    // 22.8, so the result is sorted[22] plus 0.8 of the gap to sorted[23].
    const double rank = p / 100.0 * static_cast<double>(sorted.size() - 1);
    const auto low = static_cast<std::size_t>(std::floor(rank));
    // high is clamped so that p=100, where rank equals the last index, reads the last element
    // twice instead of one past the end; a single value returns itself.
    const std::size_t high = std::min(sorted.size() - 1, low + 1);
    return sorted[low] + (rank - static_cast<double>(low)) * (sorted[high] - sorted[low]);
}

std::vector<LatencyBench::Cell> LatencyBench::summarize(const std::vector<Sample>& samples)
{
    // std::map orders its (strategy, length) keys by strategy and then by length, which gives the
    // cells their order. The pointers stay valid because samples is not changed while they are
    // held.
    std::map<std::pair<std::string, std::int64_t>, std::vector<const Sample*>> groups;
    for (const auto& sample : samples) {
        groups[{sample.strategy, sample.length}].push_back(&sample);
    }
    std::vector<Cell> cells;
    for (const auto& [key, members] : groups) {
        Cell cell;
        cell.strategy = key.first;
        cell.length = key.second;
        cell.trials = static_cast<std::int64_t>(members.size());
        std::vector<double> times;
        std::set<std::string> reasons;
        for (const Sample* s : members) {
            // Only "inserted" samples supply times. Any other outcome counts as a failure, and its
            // reason, when present, goes into a set that drops duplicates and sorts them.
            if (s->outcome == "inserted") {
                times.push_back(s->milliseconds);
            } else if (s->reason) {
                reasons.insert(*s->reason);
            }
        }
        std::sort(times.begin(), times.end());
        // Failures are trials minus successes: 25 trials with 22 inserted give 3 failures.
        cell.failures = cell.trials - static_cast<std::int64_t>(times.size());
        cell.failureReasons.assign(reasons.begin(), reasons.end());
        // Without any success, the percentiles and extremes keep the Cell defaults of 0.
        if (!times.empty()) {
            cell.p50 = percentile(times, 50);
            cell.p95 = percentile(times, 95);
            cell.minimum = times.front();
            cell.maximum = times.back();
        }
        cells.push_back(std::move(cell));
    }
    // The map already runs by strategy, then length.
    return cells;
}

std::optional<std::int64_t> LatencyBench::crossover(const std::vector<Cell>& cells)
{
    std::vector<const Cell*> typing;
    std::vector<const Cell*> pasting;
    for (const auto& cell : cells) {
        // A cell whose trials all failed has a median of 0, so it is left out rather than allowed
        // to win the comparison.
        if (cell.failures >= cell.trials) {
            continue;
        }
        if (cell.strategy == "KeyEvents") {
            typing.push_back(&cell);
        } else if (cell.strategy == "Pasteboard") {
            pasting.push_back(&cell);
        }
    }
    // Typing cells are visited by ascending length, so the first length at which pasting's median
    // is strictly lower is the shortest one.
    std::stable_sort(typing.begin(), typing.end(), [](const Cell* a, const Cell* b) { return a->length < b->length; });
    for (const Cell* k : typing) {
        const auto p = std::find_if(pasting.begin(), pasting.end(),
                                    [k](const Cell* c) { return c->length == k->length; });
        // A length with no usable pasting cell is skipped. For example, if pasting is slower at
        // 100 but takes 12 ms against typing's 30 ms at 250, the result is 250.
        if (p != pasting.end() && (*p)->p50 < k->p50) {
            return k->length;
        }
    }
    return std::nullopt;
}

std::string LatencyBench::encode(const Report& report)
{
    using nlohmann::json;
    // The default nlohmann::json object keeps its keys in a std::map, so the file's keys come out
    // sorted whatever order they are listed in.
    json cells = json::array();
    for (const auto& cell : report.cells) {
        cells.push_back({{"failureReasons", cell.failureReasons},
                         {"failures", cell.failures},
                         {"length", cell.length},
                         {"maximum", cell.maximum},
                         {"minimum", cell.minimum},
                         {"p50", cell.p50},
                         {"p95", cell.p95},
                         {"strategy", cell.strategy},
                         {"trials", cell.trials}});
    }
    json out = {{"appVersion", report.appVersion},
                {"cells", cells},
                {"finishedAt", core::iso8601(report.finishedAt)},
                {"machine", report.machine},
                {"notes", report.notes},
                {"startedAt", core::iso8601(report.startedAt)},
                {"systemVersion", report.systemVersion},
                {"target", report.target}};
    // The key is added only when a crossover exists, so a report without one has no
    // pasteboardCrossover entry at all rather than a null.
    if (report.pasteboardCrossover) {
        out["pasteboardCrossover"] = *report.pasteboardCrossover;
    }
    // Outside strings JSON text holds no "/", so every one is inside a
    // string and may be escaped there.
    const std::string text = out.dump(2, ' ', false, json::error_handler_t::replace);
    std::string escaped;
    escaped.reserve(text.size() + 16);
    for (const char c : text) {
        // Each slash gains a backslash in front, so a target a/b is written as a\/b, which JSON
        // readers decode back to a/b.
        if (c == '/') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped + "\n";
}

std::optional<std::filesystem::path> LatencyBench::write(const Report& report, const core::StoreLayout& layout)
{
    std::string text;
    // Any exception while encoding means no file and no path, rather than an exception reaching
    // the caller.
    try {
        text = encode(report);
    } catch (...) {
        return std::nullopt;
    }
    const std::filesystem::path folder = layout.diagnosticsDirectory();
    const std::filesystem::path file = folder / "bench-latency.json";
    // When AtomicFile::write reports false, no path is returned, so the caller never points to a
    // report that was not written.
    if (!core::AtomicFile::write(text, file)) {
        return std::nullopt;
    }
    return file;
}

} // namespace typlark::app
