// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace typlark::importers {

// Entries a reader left out, counted by why, for the preview's notice:
// "3 entries were left out: 2 with a field that is not text, 1 with a NUL
// character." Reasons keep the order they were first met in.
class LeftOut {
public:
    // The reason in its singular and plural wording.
    void add(const std::string& one, const std::string& many, std::size_t count = 1);
    std::size_t total() const;
    // `noun`, `nouns`: what an entry is called ("entry"/"entries",
    // "file"/"files"). None when nothing was left out.
    std::optional<std::string> sentence(const std::string& noun = "entry", const std::string& nouns = "entries") const;

    struct Reason {
        std::string one;
        std::string many;
        std::size_t count = 0;
    };
    const std::vector<Reason>& reasons() const { return m_reasons; }

private:
    std::vector<Reason> m_reasons;
};

namespace reason {
inline const std::pair<std::string, std::string> notText{"with a field that is not text",
                                                         "with fields that are not text"};
inline const std::pair<std::string, std::string> nul{"with a NUL character", "with NUL characters"};
} // namespace reason

} // namespace typlark::importers
