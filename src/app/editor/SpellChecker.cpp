// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/SpellChecker.h"

#include <hunspell/hunspell.hxx>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <system_error>

#include "core/AtomicFile.h"

namespace typlark::app {

// The locale is cut at the first '.' or '@', so "en_US.UTF-8" looks for en_US.aff and en_US.dic.
// The first candidate with both files wins, then en_US is tried; an empty name goes straight to
// en_US. Errors from exists count as a missing file.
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
    // Reads at most 16 MiB of the words file; when nothing comes back the checker starts with no
    // own words. Each non-empty line becomes an own word and, when a dictionary is loaded, is also
    // added to Hunspell.
    const auto words = core::AtomicFile::readRegular(m_wordsFile, 16 * 1024 * 1024);
    std::istringstream in(words ? *words : std::string());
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
    // With no dictionary every word passes; own words are checked before Hunspell.
    return !m_hunspell || m_own.contains(word) || m_hunspell->spell(word);
}

std::vector<std::string> SpellChecker::suggestions(const std::string& word) const
{
    if (!m_hunspell) {
        return {};
    }
    // Keeps the first five, in Hunspell's order.
    auto all = m_hunspell->suggest(word);
    if (all.size() > 5) {
        all.resize(5);
    }
    return all;
}

// Empty and already-known words return early, so a word is appended at most once per checker. The
// file is opened for appending, with mode 0600 when it is new, and the line is written until all
// of it is out; EINTR retries, while other errors or a zero write stop the loop. Failures are
// silent, and the word stays known in memory.
void SpellChecker::addWord(const std::string& word)
{
    if (word.empty() || !m_own.insert(word).second) {
        return;
    }
    if (m_hunspell) {
        m_hunspell->add(word);
    }
    // The dictionary lives in the library folder, the user's alone.
    if (!core::AtomicFile::createFolder(m_wordsFile.parent_path())) {
        return;
    }
    const int fd = ::open(m_wordsFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    const std::string line = word + '\n';
    for (std::size_t done = 0; done < line.size();) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

} // namespace typlark::app
