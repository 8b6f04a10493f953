// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/SpellChecker.h"

#include <hunspell/hunspell.hxx>

#include <fstream>
#include <system_error>

namespace typlark::app {

SpellChecker::SpellChecker(const std::string& locale, std::filesystem::path wordsFile,
                           std::filesystem::path dictionaries)
    : m_wordsFile(std::move(wordsFile))
{
    std::string name = locale.substr(0, locale.find_first_of(".@"));
    std::error_code ec;
    for (const std::string& candidate : {name, std::string("en_US")}) {
        const auto aff = dictionaries / (candidate + ".aff");
        const auto dic = dictionaries / (candidate + ".dic");
        if (!candidate.empty() && std::filesystem::exists(aff, ec) && std::filesystem::exists(dic, ec)) {
            m_hunspell = std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
            break;
        }
    }
    std::ifstream in(m_wordsFile);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            m_own.insert(line);
            if (m_hunspell) {
                m_hunspell->add(line);
            }
        }
    }
}

SpellChecker::~SpellChecker() = default;

bool SpellChecker::isCorrect(const std::string& word) const
{
    return !m_hunspell || m_own.contains(word) || m_hunspell->spell(word);
}

std::vector<std::string> SpellChecker::suggestions(const std::string& word) const
{
    if (!m_hunspell) {
        return {};
    }
    auto all = m_hunspell->suggest(word);
    if (all.size() > 5) {
        all.resize(5);
    }
    return all;
}

void SpellChecker::addWord(const std::string& word)
{
    if (word.empty() || !m_own.insert(word).second) {
        return;
    }
    if (m_hunspell) {
        m_hunspell->add(word);
    }
    std::error_code ec;
    std::filesystem::create_directories(m_wordsFile.parent_path(), ec);
    std::ofstream out(m_wordsFile, std::ios::app);
    out << word << '\n';
}

} // namespace typlark::app
