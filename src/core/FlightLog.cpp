// SPDX-License-Identifier: GPL-3.0-or-later
#include "FlightLog.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "AtomicFile.h"

namespace typlark::core {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr std::array<std::string_view, 10> kWords = {
    "launch", "quit", "permission", "secure-input", "expansion", "store", "backup", "menu", "window", "error",
};

bool allFinite(const json& value)
{
    switch (value.type()) {
    case json::value_t::number_float:
        return std::isfinite(value.get<double>());
    case json::value_t::array:
    case json::value_t::object:
        for (const auto& item : value) {
            if (!allFinite(item)) {
                return false;
            }
        }
        return true;
    default:
        return true;
    }
}

// Replaces `out` with the file's bytes, keeping its buffer. False when the
// file cannot be read.
bool readInto(const fs::path& path, std::string& out)
{
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // Straight into the string: a log file is 10 MB, worth no second copy.
    // One byte over the size finds the end in one more read; a file still
    // growing reads to its end anyway.
    struct stat st { };
    std::size_t size = 0;
    out.resize(::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 65536);
    for (;;) {
        if (size == out.size()) {
            out.resize(out.size() + std::max<std::size_t>(out.size() / 2, 65536));
        }
        const ssize_t n = ::read(fd, out.data() + size, out.size() - size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ::close(fd);
            out.clear();
            return false;
        }
        if (n == 0) {
            break;
        }
        size += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.resize(size);
    return true;
}

std::optional<std::string> readWhole(const fs::path& path)
{
    std::string out;
    if (!readInto(path, out)) {
        return std::nullopt;
    }
    return out;
}

// Calls fn for every non-empty piece between line feeds.
template <typename Fn> void forEachLine(std::string_view text, Fn&& fn)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end > start) {
            fn(text.substr(start, end - start));
        }
        start = end + 1;
    }
}

// Calls fn for every non-empty line of the file, the last first, reading
// back from the end a block at a time: a window showing today reads the end
// of the log only, and a month never holds a whole 10 MB file. Returns false
// once fn has; a file that cannot be read gives no lines.
template <typename Fn> bool forEachLineBackward(const fs::path& path, std::string& block, Fn&& fn)
{
    // Small enough that the buffer is few fresh pages, large enough that
    // the reads stay few.
    constexpr off_t kBlock = 1 << 18;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return true;
    }
    struct stat st { };
    off_t end = ::fstat(fd, &st) == 0 ? st.st_size : 0;
    std::string head; // the start of the file up to here, when it ends in part of a line
    bool more = true;
    while (more && end > 0) {
        const off_t from = std::max<off_t>(end - kBlock, 0);
        // Room for the carried line too, so appending it never moves the block.
        block.reserve(static_cast<std::size_t>(end - from) + head.size());
        block.resize(static_cast<std::size_t>(end - from));
        std::size_t got = 0;
        while (got < block.size()) {
            const ssize_t n = ::pread(fd, block.data() + got, block.size() - got, from + static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break; // emptied or cut short meanwhile: what is older is gone
            }
            got += static_cast<std::size_t>(n);
        }
        if (got < block.size()) {
            head.clear();
            break;
        }
        block += head;
        end = from;
        std::string_view rest(block);
        // memrchr: a full log is 40 MB, and a search back byte by byte costs
        // more than reading its lines.
        while (more) {
            const auto* cut = static_cast<const char*>(::memrchr(rest.data(), '\n', rest.size()));
            if (cut == nullptr) {
                break;
            }
            const std::size_t at = static_cast<std::size_t>(cut - rest.data());
            if (at + 1 < rest.size()) {
                more = fn(rest.substr(at + 1));
            }
            rest = rest.substr(0, at);
        }
        head.assign(rest);
    }
    ::close(fd);
    if (more && !head.empty()) {
        more = fn(std::string_view(head));
    }
    return more;
}

json parseObject(std::string_view line)
{
    json value = json::parse(line.begin(), line.end(), nullptr, false);
    if (!value.is_object()) {
        return json(json::value_t::discarded);
    }
    return value;
}

bool keepForKinds(const json& entry, const std::set<FlightKind>& kinds)
{
    const auto it = entry.find("kind");
    if (it == entry.end() || !it->is_string()) {
        return true;
    }
    const auto kind = flightKindFromRaw(it->get_ref<const std::string&>());
    return !kind || kinds.count(*kind) > 0;
}

bool keepForKinds(const FlightFields& fields, const std::set<FlightKind>& kinds)
{
    const auto word = fields.text("kind");
    if (!word) {
        return true;
    }
    const auto kind = flightKindFromRaw(*word);
    return !kind || kinds.count(*kind) > 0;
}

// A "ts" as the recorder writes it: an internet date-time with a fraction.
std::optional<Date> stampOf(const json& entry)
{
    const auto it = entry.find("ts");
    if (it == entry.end() || !it->is_string()) {
        return std::nullopt;
    }
    const std::string& text = it->get_ref<const std::string&>();
    if (text.size() < 21 || text[19] != '.') {
        return std::nullopt;
    }
    return parseIso8601(text);
}

} // namespace

std::string_view toRaw(FlightKind kind)
{
    return kWords[static_cast<std::size_t>(kind)];
}

std::optional<FlightKind> flightKindFromRaw(std::string_view word)
{
    for (std::size_t i = 0; i < kWords.size(); ++i) {
        if (kWords[i] == word) {
            return static_cast<FlightKind>(i);
        }
    }
    return std::nullopt;
}

const std::array<FlightKind, 10>& allFlightKinds()
{
    static constexpr std::array<FlightKind, 10> kinds = {
        FlightKind::launch, FlightKind::quit,   FlightKind::permission, FlightKind::secureInput, FlightKind::expansion,
        FlightKind::store,  FlightKind::backup, FlightKind::menu,       FlightKind::window,      FlightKind::error,
    };
    return kinds;
}

std::optional<std::string> encodeFlightLine(Date ts, FlightKind kind, std::string_view message,
                                            const FlightDetails& details)
{
    json object(details);
    if (!allFinite(object)) {
        return std::nullopt;
    }
    object["ts"] = iso8601Millis(ts);
    object["kind"] = std::string(toRaw(kind));
    object["message"] = std::string(message);
    // Bad UTF-8 from a caller becomes U+FFFD rather than costing the event.
    std::string line = object.dump(-1, ' ', false, json::error_handler_t::replace);
    line.push_back('\n');
    return line;
}

FlightLog::FlightLog(fs::path directory, std::int64_t maxBytes, std::int64_t keepRotations)
    : m_directory(std::move(directory))
    , m_maxBytes(maxBytes)
    , m_keepRotations(keepRotations)
{
}

fs::path FlightLog::logFile() const
{
    return m_directory / "flight.jsonl";
}

fs::path FlightLog::rotatedFile(std::int64_t n) const
{
    return m_directory / ("flight." + std::to_string(n) + ".jsonl");
}

std::vector<fs::path> FlightLog::rotatedFiles() const
{
    std::vector<fs::path> out;
    const std::int64_t last = std::max<std::int64_t>(m_keepRotations, 1);
    for (std::int64_t n = 1; n <= last; ++n) {
        fs::path path = rotatedFile(n);
        std::error_code ec;
        if (fs::exists(path, ec)) {
            out.push_back(std::move(path));
        }
    }
    return out;
}

std::optional<std::string> FlightLog::append(std::string_view line)
{
    if (auto made = AtomicFile::createFolder(m_directory); !made) {
        return "could not create " + m_directory.string() + ": " + std::strerror(made.error().errorNumber());
    }
    const fs::path log = logFile();
    struct stat st { };
    if (::stat(log.c_str(), &st) == 0 && st.st_size >= 1
        && static_cast<std::int64_t>(st.st_size) + static_cast<std::int64_t>(line.size()) > m_maxBytes) {
        rotate();
    }
    const int fd = ::open(log.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return "could not open " + log.string() + ": " + std::strerror(errno);
    }
    // A record cut short (a full disk, a crash mid-write) has no line end;
    // without one this record would join it and be lost with it.
    std::string fresh;
    if (struct stat now{}; ::fstat(fd, &now) == 0 && now.st_size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, now.st_size - 1) == 1 && last != '\n') {
            fresh.reserve(line.size() + 1);
            fresh.push_back('\n');
            fresh.append(line);
            line = fresh;
        }
    }
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return "could not write " + log.string() + ": " + std::strerror(error);
        }
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return std::nullopt;
}

void FlightLog::rotate()
{
    // A recorder told to keep no older file still keeps one: dropping the
    // current log outright would lose the events just written.
    const std::int64_t keep = std::max<std::int64_t>(m_keepRotations, 1);
    std::error_code ec;
    fs::remove(rotatedFile(keep), ec);
    for (std::int64_t i = keep - 1; i >= 1; --i) {
        const fs::path from = rotatedFile(i);
        if (fs::exists(from, ec)) {
            (void)AtomicFile::renameNoReplace(from, rotatedFile(i + 1));
        }
    }
    (void)AtomicFile::renameNoReplace(logFile(), rotatedFile(1));
}

std::vector<json> FlightLog::entries(const std::optional<std::set<FlightKind>>& kinds) const
{
    std::vector<fs::path> paths = rotatedFiles();
    std::reverse(paths.begin(), paths.end());
    paths.push_back(logFile());

    auto decode = [&kinds](const fs::path& path) {
        std::vector<json> part;
        const auto text = readWhole(path);
        if (!text) {
            return part;
        }
        part.reserve(static_cast<std::size_t>(std::count(text->begin(), text->end(), '\n')) + 1);
        forEachLine(*text, [&](std::string_view line) {
            json entry = parseObject(line);
            if (entry.is_discarded() || (kinds && !keepForKinds(entry, *kinds))) {
                return;
            }
            part.push_back(std::move(entry));
        });
        return part;
    };
    // A full log is four files of 10 MB that the statistics window waits
    // for: decode them side by side (in order when no thread is to be had).
    std::vector<std::future<std::vector<json>>> parts;
    for (const auto& path : paths) {
        parts.push_back(std::async(std::launch::async | std::launch::deferred, decode, std::cref(path)));
    }
    std::vector<std::vector<json>> decoded;
    std::size_t total = 0;
    for (auto& part : parts) {
        decoded.push_back(part.get());
        total += decoded.back().size();
    }
    std::vector<json> out;
    out.reserve(total);
    for (auto& part : decoded) {
        std::move(part.begin(), part.end(), std::back_inserter(out));
    }
    return out;
}

void FlightLog::readNewestFirst(const std::optional<std::set<FlightKind>>& kinds, std::optional<Date> since,
                                const std::function<bool(const FlightFields&)>& visit) const
{
    std::vector<fs::path> paths = rotatedFiles();
    paths.insert(paths.begin(), logFile());
    std::string block; // one buffer for every file
    FlightFields fields;
    const auto each = [&](std::string_view line) {
        if (!fields.parse(line)) {
            return true;
        }
        if (since) {
            const auto ts = fields.text("ts");
            const auto at = ts ? parseIso8601(*ts) : std::nullopt;
            if (at && *at < *since) {
                return false;
            }
        }
        return (kinds && !keepForKinds(fields, *kinds)) || visit(fields);
    };
    for (const auto& path : paths) {
        if (!forEachLineBackward(path, block, each)) {
            return;
        }
    }
}

std::int64_t FlightLog::sweep(std::int64_t days, Date now)
{
    if (days < 1) {
        return 0;
    }
    const Date cutoff = now - std::chrono::duration_cast<Date::duration>(std::chrono::hours(24) * days);
    std::int64_t removed = 0;
    for (const auto& file : rotatedFiles()) {
        const Date modified = AtomicFile::modificationDate(file).value_or(now);
        std::error_code ec;
        if (modified < cutoff && fs::remove(file, ec) && !ec) {
            ++removed;
        }
    }
    const auto contents = readWhole(logFile());
    if (!contents) {
        return removed;
    }
    std::string kept;
    kept.reserve(contents->size());
    std::int64_t dropped = 0;
    forEachLine(*contents, [&](std::string_view line) {
        const json entry = parseObject(line);
        if (!entry.is_discarded()) {
            const auto stamp = stampOf(entry);
            if (stamp && *stamp < cutoff) {
                ++dropped;
                return;
            }
        }
        kept.append(line);
        kept.push_back('\n');
    });
    if (dropped > 0) {
        (void)AtomicFile::write(kept, logFile());
    }
    return removed + dropped;
}

Result<void, std::string> FlightLog::clear()
{
    std::string failure;
    for (const auto& file : rotatedFiles()) {
        std::error_code ec;
        if (!fs::remove(file, ec) && ec && failure.empty()) {
            failure = file.filename().string() + " could not be deleted (" + ec.message() + ").";
        }
    }
    // Like the sweep's rewrite, this only replaces a log that has a folder;
    // clearing never creates the diagnostics folder.
    std::error_code ec;
    if (fs::is_directory(m_directory, ec)) {
        if (auto written = AtomicFile::write(std::string_view{}, logFile()); !written) {
            failure = written.error().message();
        }
    }
    if (!failure.empty()) {
        return failure;
    }
    return {};
}

} // namespace typlark::core
