// SPDX-License-Identifier: GPL-3.0-or-later
#include "InputFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/AtomicFile.h"
#include "core/JSONDepth.h"
#include "core/Unicode.h"

namespace typlark::importers::input {

namespace {

// Closes its descriptor when it leaves scope, on every early return of readPrefix; a negative one,
// as a failed open gives, is not closed. Copies are deleted so no descriptor is closed twice.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

// A path ending in a separator has an empty filename, so the parent's is used: "/a/snippets/"
// gives "snippets".
std::string nameOf(const std::filesystem::path& path)
{
    auto name = path.filename();
    if (name.empty()) {
        name = path.parent_path().filename();
    }
    return name.string();
}

std::string extensionOf(const std::filesystem::path& path)
{
    // Taken from nameOf, so a trailing separator does not hide it; the dot is dropped and ASCII
    // letters lowered: "Base.YML" gives "yml".
    std::string ext = std::filesystem::path(nameOf(path)).extension().string();
    if (!ext.empty()) {
        ext.erase(0, 1);
    }
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

std::string stemOf(const std::filesystem::path& path)
{
    return std::filesystem::path(nameOf(path)).stem().string();
}

core::Result<std::string, ImportError> readFile(const std::filesystem::path& path, Links links)
{
    using core::AtomicFile;
    auto contents = AtomicFile::readRegular(path, static_cast<std::int64_t>(maxFileBytes),
                                            links == Links::refuse ? AtomicFile::Links::refuse
                                                                   : AtomicFile::Links::follow);
    if (contents) {
        return std::move(contents->bytes);
    }
    const std::string name = nameOf(path);
    const core::StoreError& error = contents.error();
    switch (error.code()) {
    case core::StoreError::Code::notRegularFile:
        return ImportError::unreadable(name, isFolder(path) ? "a folder, not a file" : "not a regular file");
    case core::StoreError::Code::tooLarge:
        return ImportError::unreadable(name, std::string(tooLarge));
    default:
        // Under Links::refuse an ELOOP is reported as a link; otherwise the system's text is used.
        if (error.errorNumber() == ELOOP && links == Links::refuse) {
            return ImportError::unreadable(name, "a link, not a file");
        }
        return ImportError::unreadable(name, std::strerror(error.errorNumber()));
    }
}

std::string readPrefix(const std::filesystem::path& path, std::size_t count)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO with no writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        return {};
    }
    struct stat info { };
    // fstat checks the descriptor already opened, so the type tested is that of the file read.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return {};
    }
    std::string bytes(count, '\0');
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t got = ::read(fd.get(), bytes.data() + filled, count - filled);
        // An interrupted read is retried; end of file or any other error stops with what was read,
        // so a 10-byte file asked for 64 bytes gives 10.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

bool isFolder(const std::filesystem::path& path)
{
    std::error_code ec;
    // Returns false on failure instead of throwing; a link to a folder counts as one.
    return std::filesystem::is_directory(path, ec);
}

bool exists(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::vector<Entry> list(const std::filesystem::path& folder, std::vector<std::filesystem::path>* passedOver)
{
    std::vector<Entry> entries;
    // closedir runs on every return through the deleter; an unopenable folder gives an empty list.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) {
        return entries;
    }
    while (const dirent* item = ::readdir(dir.get())) {
        const std::string name = item->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const auto path = folder / name;
        struct stat info { };
        // lstat: a link is never followed, whatever it points to.
        if (::lstat(path.c_str(), &info) != 0) {
            // An entry removed since readdir listed it is skipped and not put in passedOver.
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            entries.push_back({path, true});
        } else if (S_ISREG(info.st_mode)) {
            entries.push_back({path, false});
        } else if (passedOver) {
            passedOver->push_back(path);
        }
    }
    // readdir gives no set order, so both lists are sorted; sharing one folder, paths sort by
    // entry name.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
    if (passedOver) {
        std::sort(passedOver->begin(), passedOver->end());
    }
    return entries;
}

std::string jsonNestingProblem(std::string_view text)
{
    return core::jsonDepthWithin(text, maxDepth) ? std::string() : std::string(tooDeep);
}

std::string xmlNestingProblem(std::string_view text)
{
    // Every element counts, so the estimate is never below what the parser
    // will recurse through. The plist element and its root add two levels.
    int depth = 0;
    std::size_t i = 0;
    auto skipPast = [&](std::string_view end) {
        const auto found = text.find(end, i);
        // Moves past the next end marker, or to the text's end when none, so an unclosed comment
        // ends the scan.
        i = found == std::string_view::npos ? text.size() : found + end.size();
    };
    while (i < text.size()) {
        const auto open = text.find('<', i);
        if (open == std::string_view::npos) {
            break;
        }
        i = open + 1;
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("!--")) {
            skipPast("-->");
        } else if (rest.starts_with("![CDATA[")) {
            skipPast("]]>");
        } else if (rest.starts_with("?") || rest.starts_with("!")) {
            skipPast(">");
        } else if (rest.starts_with("/")) {
            skipPast(">");
            // The depth never drops below zero, so stray closing tags cannot buy room for later
            // openings.
            if (depth > 0) {
                --depth;
            }
        } else {
            const auto close = text.find('>', i);
            if (close == std::string_view::npos) {
                break;
            }
            // "<true/>" opens and closes at once and adds no level.
            const bool selfClosing = close > i && text[close - 1] == '/';
            i = close + 1;
            // With maxDepth 64 the limit is 66: the 66th open element passes and the 67th is
            // refused.
            if (!selfClosing && ++depth > maxDepth + 2) {
                return std::string(tooDeep);
            }
        }
    }
    return {};
}

std::string yamlNestingProblem(std::string_view text)
{
    // A block level may hold a sequence at its own indent ("key:" then "- "
    // below it), and each "- " item may open a mapping: two levels each, so
    // the estimate stays at or above the real depth.
    auto estimate = [](std::size_t levels, int dashes, int flow) {
        // For example, 3 open block levels, 1 dash and 2 open brackets give 2*3 + 2*1 + 2 = 10.
        return 2 * static_cast<int>(levels) + 2 * dashes + flow;
    };
    const std::string problem(tooDeep);
    std::vector<std::size_t> indents; // open block levels
    int flow = 0; // open [ and { across lines
    // Indent of the line opening a | or > block; none when outside one.
    constexpr std::size_t noBlock = std::string_view::npos;
    std::size_t blockScalar = noBlock;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        std::size_t indent = 0;
        while (indent < line.size() && line[indent] == ' ') {
            ++indent;
        }
        const std::string_view body = line.substr(indent);
        // Blank and comment lines are skipped first, so they neither end a block scalar nor change
        // the levels.
        if (body.empty() || body.front() == '#') {
            continue;
        }
        if (blockScalar != noBlock) {
            // Lines deeper than the line that opened a | or > block are its text; the first line
            // at that indent or less ends it and is read as structure.
            if (indent > blockScalar) {
                continue; // text of a literal or folded block
            }
            blockScalar = noBlock;
        }
        if (flow == 0) {
            // Levels at this indent or deeper close before this line's opens: open indents 0, 2, 4
            // and a line at 2 leave 0, 2.
            while (!indents.empty() && indents.back() >= indent) {
                indents.pop_back();
            }
            indents.push_back(indent);
        }
        // "- - - x" opens one sequence per dash.
        int dashes = 0;
        std::size_t at = 0;
        // Both "- " and "? " count, each needing a following space: "- - x" gives 2 dashes, a bare
        // "-" none.
        while (at + 1 < body.size() && (body[at] == '-' || body[at] == '?') && body[at + 1] == ' ') {
            ++dashes;
            at += 2;
            while (at < body.size() && body[at] == ' ') {
                ++at;
            }
        }
        char quote = 0;
        for (std::size_t i = at; i < body.size(); ++i) {
            const char c = body[i];
            if (quote) {
                // In double quotes a backslash skips the next character, so an escaped quote does
                // not end the string.
                if (quote == '"' && c == '\\') {
                    ++i;
                } else if (c == quote) {
                    quote = 0;
                }
                continue;
            }
            // A quote opens a string only at the start of a token, so the apostrophe in "don't" is
            // plain text.
            const bool startsToken = i == at || body[i - 1] == ' ' || body[i - 1] == '[' || body[i - 1] == '{'
                || body[i - 1] == ',' || body[i - 1] == ':';
            if ((c == '"' || c == '\'') && startsToken) {
                quote = c;
            } else if (c == '#' && i > 0 && body[i - 1] == ' ') {
                break;
            } else if (c == '[' || c == '{') {
                ++flow;
            } else if ((c == ']' || c == '}') && flow > 0) {
                --flow;
            }
            // Checked after each character, so a long run of '[' is refused as soon as the
            // estimate passes maxDepth.
            if (estimate(indents.size(), dashes, flow) > maxDepth) {
                return problem;
            }
        }
        if (estimate(indents.size(), dashes, flow) > maxDepth) {
            return problem;
        }
        // Only a line ending outside brackets and quotes opens a block scalar, when its last word
        // starts with | or >, as in "text: |-".
        if (flow == 0 && quote == 0) {
            std::string_view trimmed = body;
            while (!trimmed.empty() && trimmed.back() == ' ') {
                trimmed.remove_suffix(1);
            }
            const auto space = trimmed.find_last_of(' ');
            const std::string_view last = space == std::string_view::npos ? trimmed : trimmed.substr(space + 1);
            if (!last.empty() && (last.front() == '|' || last.front() == '>')) {
                blockScalar = indent;
            }
        }
    }
    return {};
}

} // namespace typlark::importers::input
