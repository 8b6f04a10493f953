// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace typlark::app {

// The distinct texts of a loaded log, each kept once with its lower-cased
// form. A month of the log holds a hundred thousand entries but only a few
// hundred different labels, applications, engines and reasons: the entries
// hold numbers, and the filter looks in each text once per keystroke.
class LogTexts {
public:
    using Id = std::uint32_t;
    static constexpr Id none = std::numeric_limits<Id>::max();

    // The text's number, the same for equal texts.
    Id add(std::string_view text);
    std::optional<Id> find(std::string_view text) const;
    const std::string& text(Id id) const { return m_texts[id].text; }
    std::size_t size() const { return m_texts.size(); }
    void clear();

    // Per text: whether its lower-cased form holds `needle`, itself
    // lower-cased (the lower-cased form of a search: see lowered()).
    std::vector<bool> holding(std::string_view needle) const;

    // Lower-cased: ASCII by hand, the rest through ICU.
    static std::string lowered(std::string_view text);

private:
    struct Text {
        std::string text;
        std::string lowered;
    };
    // A deque never moves its members, so the keys can view their texts.
    std::deque<Text> m_texts;
    std::unordered_map<std::string_view, Id> m_ids;
};

} // namespace typlark::app
