// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the application say what a Linux user has: no place, key or
// product of another system comes back into a sentence on screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One literal with its escapes already resolved, and the line on which its opening quote stands.
struct Literal {
    std::string text;
    int line;
};

// The string literals of a C++ source, with their lines; comments, include
// lines and character literals are skipped. Raw strings are read whole.
std::vector<Literal> literals(const std::string& source)
{
    std::vector<Literal> out;
    int line = 1;
    std::size_t i = 0;
    const auto n = source.size();
    // True until the first character other than a space or tab on the current line, so that only a
    // '#' there starts a preprocessor line.
    bool lineStart = true;
    while (i < n) {
        const char c = source[i];
        if (c == '\n') {
            ++line;
            ++i;
            lineStart = true;
            continue;
        }
        // Preprocessor lines, includes among them, are dropped up to the newline; the newline
        // itself is left for the branch above so the line count stays right.
        if (lineStart && c == '#') {
            while (i < n && source[i] != '\n') {
                ++i;
            }
            continue;
        }
        if (c != ' ' && c != '\t') {
            lineStart = false;
        }
        // A line comment also stops before its newline, for the same count.
        if (source.compare(i, 2, "//") == 0) {
            while (i < n && source[i] != '\n') {
                ++i;
            }
            continue;
        }
        // Newlines inside a block comment are counted so later literals keep their lines; an
        // unclosed comment runs to the end of the source.
        if (source.compare(i, 2, "/*") == 0) {
            const auto end = source.find("*/", i + 2);
            const auto stop = end == std::string::npos ? n : end + 2;
            for (; i < stop; ++i) {
                line += source[i] == '\n';
            }
            continue;
        }
        // Character literals are stepped over, two characters per backslash, so '"' and '\'' never
        // open or close a string.
        if (c == '\'') {
            ++i;
            while (i < n && source[i] != '\'') {
                i += source[i] == '\\' ? 2 : 1;
            }
            ++i;
            continue;
        }
        // The delimiter is the text between the quote and the first '(', and the closing sequence
        // is ')', the delimiter and a quote. The literal keeps everything in between, unescaped,
        // at the line where it starts, and newlines inside still advance the count.
        if (c == 'R' && source.compare(i, 2, "R\"") == 0) {
            const auto open = source.find('(', i + 2);
            const std::string close = ")" + source.substr(i + 2, open - i - 2) + "\"";
            const auto end = source.find(close, open);
            const auto stop = end == std::string::npos ? n : end;
            out.push_back({source.substr(open + 1, stop - open - 1), line});
            for (; i < stop; ++i) {
                line += source[i] == '\n';
            }
            i = stop + close.size();
            continue;
        }
        // In ordinary strings a backslash keeps only the character after it, so \" gives a quote
        // and \n gives the letter n, which is enough for matching words.
        if (c == '"') {
            std::string text;
            ++i;
            while (i < n && source[i] != '"' && source[i] != '\n') {
                if (source[i] == '\\' && i + 1 < n) {
                    text += source[i + 1];
                    i += 2;
                    continue;
                }
                text += source[i++];
            }
            ++i;
            out.push_back({text, line});
            continue;
        }
        ++i;
    }
    return out;
}

TEST(Wording, TheLiteralReaderSkipsCommentsAndIncludes)
{
    const auto found = literals("#include \"ui/Dock.h\"\n"
                                "// \"Finder\" in a comment\n"
                                "/* \"System Settings\"\n more */ auto a = QStringLiteral(\"Files \\\"here\\\"\");\n"
                                "char q = '\"'; auto b = R\"(raw \"text\")\";\n");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].text, "Files \"here\"");
    EXPECT_EQ(found[0].line, 4);
    EXPECT_EQ(found[1].text, "raw \"text\"");
    EXPECT_EQ(found[1].line, 5);
}

// Words a macOS build puts on screen that this desktop does not have, each
// with what the texts say instead.
TEST(Wording, NoMacWordsInTheApplicationsTexts)
{
    struct Word {
        const char* pattern;
        const char* instead;
    };
    // Each pattern is a regex searched anywhere in a literal; the \b bounds keep a word from
    // matching inside a longer one.
    const Word words[] = {
        {R"(\bFinder\b)", "Files"},
        {R"(System (Settings|Preferences))", "Settings"},
        {"\u2318", "Ctrl+"},
        {R"(\bDock\b)", "taskbar"},
        {R"(\bMac\b)", "computer"},
        {R"(Menu Bar)", "tray"},
        {R"(Secure Input is held|while Secure Input)", "another app has a password field open"},
        {R"(Library folder)", "home folder"},
        {R"(is in Applications\.)", "Applications (~/Applications)"},
        {R"(switches are on|flip its switch)", "what the desktop allows"},
    };
    std::vector<std::string> found;
    // TYPLARK_SOURCE_DIR is joined to "/src" by string-literal concatenation, so the build must
    // define it as a string.
    const fs::path root(TYPLARK_SOURCE_DIR "/src");
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) {
            continue;
        }
        ++files;
        std::ifstream in(entry.path());
        std::stringstream buffer;
        buffer << in.rdbuf();
        for (const Literal& literal : literals(buffer.str())) {
            for (const Word& word : words) {
                // A literal that matches several patterns is listed once per pattern, each entry
                // with its path relative to src, its line, its text and the suggested wording.
                if (std::regex_search(literal.text, std::regex(word.pattern))) {
                    found.push_back(fs::relative(entry.path(), root).string() + ":" + std::to_string(literal.line)
                                    + " \"" + literal.text + "\" (say: " + word.instead + ")");
                }
            }
        }
    }
    // Without this floor a wrong root would scan nothing and the check below would pass with
    // nothing checked.
    ASSERT_GT(files, 100u) << "the sources were not found under " << root;
    std::string list;
    for (const auto& f : found) {
        list += "\n  " + f;
    }
    EXPECT_TRUE(found.empty()) << "macOS words in user-visible texts:" << list;
}

} // namespace
