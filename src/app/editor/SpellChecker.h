// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

class Hunspell;

namespace typlark::app {

// Spelling of the snippet editor: the Hunspell dictionary of a locale (from
// /usr/share/hunspell, else en_US) plus the user's own words, kept one per
// line in a file of ours, never in the library. Without a dictionary every
// word counts as right.
class SpellChecker {
public:
    // locale like "de_DE" or "en_US.UTF-8"; wordsFile may not exist yet.
    SpellChecker(const std::string& locale, std::filesystem::path wordsFile,
                 std::filesystem::path dictionaries = "/usr/share/hunspell");
    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    bool available() const { return m_hunspell != nullptr; }
    bool isCorrect(const std::string& word) const;
    // Up to five.
    std::vector<std::string> suggestions(const std::string& word) const;
    // "Add to Dictionary": known from now on, kept in the words file.
    void addWord(const std::string& word);

private:
    std::unique_ptr<Hunspell> m_hunspell;
    std::filesystem::path m_wordsFile;
    std::set<std::string> m_own;
};

} // namespace typlark::app
