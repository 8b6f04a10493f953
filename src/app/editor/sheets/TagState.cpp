// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SnippetStore.h"

#include "app/editor/sheets/TagState.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <set>
#include <unordered_map>

#include "core/Unicode.h"

namespace typlark::app {

namespace {

// A space separator (the space, the no-break space and their kin) or a tab.
bool isSpaceOrTab(UChar32 c)
{
    // A tab is a control character rather than a space separator, so it needs its own test; line
    // breaks match neither test and are never trimmed.
    return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

} // namespace

TagState::TagState(SheetServices services, std::vector<core::Uuid> snippetIDs)
    : m_services(services)
    , m_snippetIDs(std::move(snippetIDs))
{
}

std::string TagState::title() const
{
    return m_snippetIDs.size() == 1 ? std::string("Tags")
                                    : "Tags for " + std::to_string(m_snippetIDs.size()) + " snippets";
}

std::vector<std::string> TagState::libraryTags() const
{
    return m_services.store.allTags();
}

std::vector<std::string> TagState::onAll() const
{
    // One pass over the library: a selection of thousands must not look
    // each snippet up on its own.
    std::unordered_map<core::Uuid, const core::Snippet*> byID;
    // Each chosen ID is seeded with null, so the single pass over the library records only chosen
    // snippets; duplicate IDs collapse into one entry.
    byID.reserve(m_snippetIDs.size());
    for (const auto& id : m_snippetIDs) {
        byID.emplace(id, nullptr);
    }
    for (const auto& group : m_services.store.groups()) {
        for (const auto& snippet : group.snippets) {
            const auto it = byID.find(snippet.id);
            // The null check keeps the first match when the same ID appears in more than one
            // group.
            if (it != byID.end() && it->second == nullptr) {
                it->second = &snippet;
            }
        }
    }
    // An empty optional means no existing snippet has been seen yet, which is different from an
    // empty intersection.
    std::optional<std::set<std::string>> common;
    for (const auto& id : m_snippetIDs) {
        // Every ID was emplaced above, so operator[] never inserts here. Snippets gone from the
        // library are skipped instead of emptying the intersection.
        const core::Snippet* snippet = byID[id];
        if (!snippet) {
            continue;
        }
        // Lowercasing makes "Work" and "work" count as one tag; std::set keeps the sorted order
        // that set_intersection needs.
        std::set<std::string> lowered;
        for (const auto& tag : snippet->tags()) {
            lowered.insert(core::unicode::lowercased(tag));
        }
        if (!common) {
            common = std::move(lowered);
        } else {
            std::set<std::string> both;
            std::set_intersection(common->begin(), common->end(), lowered.begin(), lowered.end(),
                                  std::inserter(both, both.end()));
            common = std::move(both);
        }
        // Once the intersection is empty, no later snippet can add to it.
        if (common->empty()) {
            break;
        }
    }
    std::vector<std::string> result;
    if (!common || common->empty()) {
        return result;
    }
    // The result keeps library order and spelling. For example, if the library lists "Work" and
    // the snippets carry "work" and "WORK", both lower to "work", so the result is "Work".
    for (auto& tag : libraryTags()) {
        if (common->count(core::unicode::lowercased(tag)) != 0) {
            result.push_back(std::move(tag));
        }
    }
    return result;
}

bool TagState::isChecked(std::string_view tag, const std::vector<std::string>& onAll)
{
    // Matching uses case folding, and each onAll entry is folded the same way before comparing.
    const std::string folded = core::unicode::caseFolded(tag);
    return std::any_of(onAll.begin(), onAll.end(),
                       [&](const std::string& entry) { return core::unicode::caseFolded(entry) == folded; });
}

void TagState::setChecked(const std::string& tag, bool on)
{
    m_services.model.commit();
    if (on) {
        m_services.store.addTag(tag, m_snippetIDs);
    } else {
        m_services.store.removeTag(tag, m_snippetIDs);
    }
}

std::string TagState::trimmed(std::string_view text)
{
    // The ICU UTF-8 macros index bytes with int32 offsets.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c = 0;
        // U8_NEXT moves next past one code point. An ill-formed sequence yields a negative c, so
        // trimming stops there.
        U8_NEXT(bytes, next, length, c);
        if (!isSpaceOrTab(c)) {
            break;
        }
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c = 0;
        // U8_PREV steps back one code point but never below start, so the two trims cannot
        // overlap. For example, "\t work" followed by a no-break space gives start 2, and end
        // stops before the two-byte no-break space, leaving "work".
        U8_PREV(bytes, start, previous, c);
        if (!isSpaceOrTab(c)) {
            break;
        }
        end = previous;
    }
    // Text made only of spaces drives start to length; the second loop then never runs, and the
    // result is empty.
    return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

bool TagState::add(std::string_view text)
{
    // Blank input is rejected before the commit, so a blank add changes nothing at all.
    const std::string tag = trimmed(text);
    if (tag.empty()) {
        return false;
    }
    m_services.model.commit();
    m_services.store.addTag(tag, m_snippetIDs);
    return true;
}

} // namespace typlark::app
