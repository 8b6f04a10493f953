// SPDX-License-Identifier: GPL-3.0-or-later
// Conflicts between literal triggers, found without comparing every pair:
// rules are sorted by their comparison form, so equal triggers sit side by
// side and the triggers that begin with a given one follow it in one run.
// The result is exactly the pairwise definition's, in the order of the pairs.
#include <algorithm>
#include <limits>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "core/Unicode.h"
#include "matcher/GraphemeSplitter.h"
#include "matcher/TriggerMatcher.h"

namespace typlark::matcher {

namespace {

// A trigger in the form it is compared in: canonical (NFC), lower-cased by
// the whole-string mapping when case does not count.
struct Form {
    std::string text;
    std::vector<std::size_t> boundaries; // character boundaries; empty for ASCII text
    bool ascii = true;

    // Whether the first `length` bytes are whole characters.
    bool boundaryAt(std::size_t length) const
    {
        if (ascii) {
            return length == 0 || length >= text.size() || !(text[length - 1] == '\r' && text[length] == '\n');
        }
        return std::binary_search(boundaries.begin(), boundaries.end(), length);
    }

    // This form begins with `other`, whole characters, and is longer.
    bool properlyStartsWith(const Form& other) const
    {
        return text.size() > other.text.size() && text.compare(0, other.text.size(), other.text) == 0
            && boundaryAt(other.text.size());
    }
};

Form makeForm(std::string_view trigger, bool lowerCased, detail::GraphemeSplitter& splitter)
{
    Form form;
    if (detail::isAscii(trigger)) {
        form.text.assign(trigger);
        if (lowerCased) {
            for (char& c : form.text) {
                if (c >= 'A' && c <= 'Z') {
                    c = static_cast<char>(c + 32);
                }
            }
        }
        return form;
    }
    form.ascii = false;
    form.text = core::unicode::nfc(lowerCased ? core::unicode::lowercased(trigger) : std::string(trigger));
    splitter.boundaries(form.text, form.boundaries);
    return form;
}

struct Entry {
    std::uint32_t position = 0; // in the rule list
    bool sensitive = false;
    bool immediate = false;
    Form folded;
    Form exact; // only for case-sensitive rules
};

struct Found {
    std::uint32_t first; // list positions, first < second
    std::uint32_t second;
    bool duplicate;
    bool firstIsShorter; // for a shadowed pair
};

} // namespace

std::vector<Conflict> TriggerMatcher::conflicts(const std::vector<MatchRule>& rules)
{
    detail::GraphemeSplitter splitter;
    std::vector<Entry> entries;
    entries.reserve(rules.size());
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const MatchRule& rule = rules[i];
        if (rule.isRegex || rule.trigger.empty()) {
            continue;
        }
        Entry entry;
        entry.position = static_cast<std::uint32_t>(i);
        entry.sensitive = rule.caseRule == CaseRule::sensitive;
        entry.immediate = rule.timing == TimingRule::immediate;
        entry.folded = makeForm(rule.trigger, true, splitter);
        if (entry.sensitive) {
            entry.exact = makeForm(rule.trigger, false, splitter);
        }
        entries.push_back(std::move(entry));
    }

    // Entry numbers sorted by a form, then by list position.
    auto sortedBy = [&](Form Entry::*form, auto&& keep) {
        std::vector<std::uint32_t> order;
        for (std::uint32_t e = 0; e < entries.size(); ++e) {
            if (keep(entries[e])) {
                order.push_back(e);
            }
        }
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            const int c = (entries[a].*form).text.compare((entries[b].*form).text);
            return c != 0 ? c < 0 : entries[a].position < entries[b].position;
        });
        return order;
    };
    const auto all = [](const Entry&) { return true; };
    const std::vector<std::uint32_t> byFolded = sortedBy(&Entry::folded, all);
    const std::vector<std::uint32_t> foldingByFolded = sortedBy(&Entry::folded,
                                                                [](const Entry& e) { return !e.sensitive; });
    const std::vector<std::uint32_t> sensitiveByExact = sortedBy(&Entry::exact,
                                                                 [](const Entry& e) { return e.sensitive; });

    // Where each entry's run of equal forms begins in an order it is part
    // of: the lower bound of its own form, without a search per entry.
    auto runStarts = [&](const std::vector<std::uint32_t>& order, Form Entry::*form) {
        std::vector<std::uint32_t> starts(entries.size(), 0);
        std::uint32_t start = 0;
        for (std::uint32_t i = 0; i < order.size(); ++i) {
            if (i > 0 && (entries[order[i]].*form).text != (entries[order[start]].*form).text) {
                start = i;
            }
            starts[order[i]] = start;
        }
        return starts;
    };
    const std::vector<std::uint32_t> foldedRun = runStarts(byFolded, &Entry::folded);
    const std::vector<std::uint32_t> exactRun = runStarts(sensitiveByExact, &Entry::exact);

    // The first entry in `order` whose form is greater than `text`, or not less.
    auto bound = [&](const std::vector<std::uint32_t>& order, Form Entry::*form, const std::string& text, bool upper) {
        return std::partition_point(order.begin(), order.end(), [&](std::uint32_t e) {
            const int c = (entries[e].*form).text.compare(text);
            return upper ? c <= 0 : c < 0;
        });
    };

    std::vector<Found> found;
    auto report = [&](const Entry& a, const Entry& b, bool duplicate, bool aIsShorter) {
        if (a.position < b.position) {
            found.push_back({a.position, b.position, duplicate, aIsShorter});
        } else {
            found.push_back({b.position, a.position, duplicate, !aIsShorter});
        }
    };

    for (std::uint32_t e = 0; e < entries.size(); ++e) {
        const Entry& a = entries[e];
        if (!a.sensitive) {
            // Pairs with a rule that ignores case compare lower-cased forms.
            for (auto it = byFolded.begin() + foldedRun[e]; it != byFolded.end(); ++it) {
                const Entry& b = entries[*it];
                if (b.folded.text == a.folded.text) {
                    // Each pair of two case-ignoring rules once, from its first.
                    if (b.sensitive || a.position < b.position) {
                        report(a, b, true, false);
                    }
                    continue;
                }
                // Past the equal ones come the longer forms that begin with
                // a's; only an immediate rule shadows them.
                if (!a.immediate || b.folded.text.compare(0, a.folded.text.size(), a.folded.text) != 0) {
                    break;
                }
                if (b.folded.properlyStartsWith(a.folded)) {
                    report(a, b, false, true);
                }
            }
        } else {
            // A case-sensitive rule: lower-cased forms against the rules that
            // ignore case, exact forms against the other sensitive ones.
            if (a.immediate) {
                for (auto it = bound(foldingByFolded, &Entry::folded, a.folded.text, true); it != foldingByFolded.end();
                     ++it) {
                    const Entry& b = entries[*it];
                    if (b.folded.text.compare(0, a.folded.text.size(), a.folded.text) != 0) {
                        break;
                    }
                    if (b.folded.properlyStartsWith(a.folded)) {
                        report(a, b, false, true);
                    }
                }
            }
            for (auto it = sensitiveByExact.begin() + exactRun[e]; it != sensitiveByExact.end(); ++it) {
                const Entry& b = entries[*it];
                if (b.exact.text == a.exact.text) {
                    if (a.position < b.position) {
                        report(a, b, true, false);
                    }
                    continue;
                }
                if (!a.immediate || b.exact.text.compare(0, a.exact.text.size(), a.exact.text) != 0) {
                    break;
                }
                if (b.exact.properlyStartsWith(a.exact)) {
                    report(a, b, false, true);
                }
            }
        }
    }

    std::sort(found.begin(), found.end(), [](const Found& x, const Found& y) {
        return x.first != y.first ? x.first < y.first : x.second < y.second;
    });
    std::vector<Conflict> out;
    out.reserve(found.size());
    for (const Found& f : found) {
        const core::Uuid& first = rules[f.first].id;
        const core::Uuid& second = rules[f.second].id;
        if (f.duplicate) {
            out.push_back(Conflict::duplicate(first, second));
        } else if (f.firstIsShorter) {
            out.push_back(Conflict::shadowed(first, second));
        } else {
            out.push_back(Conflict::shadowed(second, first));
        }
    }
    return out;
}

std::vector<ConflictCluster> TriggerMatcher::clusters(const std::vector<MatchRule>& rules)
{
    return clusters(rules, conflicts(rules));
}

std::vector<ConflictCluster> TriggerMatcher::clusters(const std::vector<MatchRule>& rules,
                                                      const std::vector<Conflict>& found)
{
    constexpr std::size_t notListed = std::numeric_limits<std::size_t>::max();

    // A repeated id keeps its first position.
    std::unordered_map<core::Uuid, std::size_t> positions;
    positions.reserve(rules.size());
    for (std::size_t i = 0; i < rules.size(); ++i) {
        positions.try_emplace(rules[i].id, i);
    }
    auto positionOf = [&](const core::Uuid& id) {
        const auto it = positions.find(id);
        return it == positions.end() ? notListed : it->second;
    };
    auto memberOrder = [&](std::vector<core::Uuid>& ids) {
        std::sort(ids.begin(), ids.end(), [&](const core::Uuid& a, const core::Uuid& b) {
            const std::size_t pa = positionOf(a);
            const std::size_t pb = positionOf(b);
            return pa != pb ? pa < pb : a.toString() < b.toString();
        });
    };

    // Union-find over the duplicates.
    std::unordered_map<core::Uuid, core::Uuid> parent;
    std::vector<core::Uuid> joined; // in the order first seen
    auto root = [&](const core::Uuid& id) {
        core::Uuid r = id;
        while (parent.at(r) != r) {
            r = parent.at(r);
        }
        for (core::Uuid at = id; at != r;) {
            core::Uuid next = parent.at(at);
            parent[at] = r;
            at = next;
        }
        return r;
    };
    // Ids shadowed by each immediate rule.
    std::unordered_map<core::Uuid, std::unordered_set<core::Uuid>> shadowedBy;
    std::vector<core::Uuid> culprits; // in the order first seen

    for (const Conflict& conflict : found) {
        if (conflict.kind() == Conflict::Kind::duplicate) {
            for (const core::Uuid& id : conflict.ruleIDs()) {
                if (parent.try_emplace(id, id).second) {
                    joined.push_back(id);
                }
            }
            const core::Uuid a = root(conflict.first());
            const core::Uuid b = root(conflict.second());
            if (a != b) {
                parent[a] = b;
            }
        } else {
            auto [it, added] = shadowedBy.try_emplace(conflict.shorter());
            if (added) {
                culprits.push_back(conflict.shorter());
            }
            it->second.insert(conflict.longer());
        }
    }

    std::vector<ConflictCluster> out;
    std::unordered_map<core::Uuid, std::size_t> groupOfRoot;
    std::vector<std::vector<core::Uuid>> groups;
    for (const core::Uuid& id : joined) {
        const auto [it, added] = groupOfRoot.try_emplace(root(id), groups.size());
        if (added) {
            groups.emplace_back();
        }
        groups[it->second].push_back(id);
    }
    for (std::vector<core::Uuid>& members : groups) {
        if (members.size() >= 2) {
            memberOrder(members);
            out.push_back(ConflictCluster{ConflictCluster::Kind::sameTrigger, std::move(members), std::nullopt});
        }
    }
    for (const core::Uuid& culprit : culprits) {
        const auto& shadowed = shadowedBy.at(culprit);
        std::vector<core::Uuid> longer(shadowed.begin(), shadowed.end());
        memberOrder(longer);
        std::vector<core::Uuid> members{culprit};
        members.insert(members.end(), longer.begin(), longer.end());
        out.push_back(ConflictCluster{ConflictCluster::Kind::shadowed, std::move(members), culprit});
    }

    struct Keyed {
        std::size_t position;
        std::string id;
        std::size_t index;
    };
    std::vector<Keyed> keys;
    keys.reserve(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        keys.push_back({out[i].members.empty() ? notListed : positionOf(out[i].members.front()), out[i].id(), i});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
        return a.position != b.position ? a.position < b.position : a.id < b.id;
    });
    std::vector<ConflictCluster> sorted;
    sorted.reserve(out.size());
    for (const Keyed& k : keys) {
        sorted.push_back(std::move(out[k.index]));
    }
    return sorted;
}

} // namespace typlark::matcher
