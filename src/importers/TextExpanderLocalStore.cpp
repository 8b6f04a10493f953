// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextExpanderLocalStore.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include "InputFile.h"
#include "Plist.h"
#include "SqliteLibrary.h"
#include "TextTools.h"
#include "core/Unicode.h"
#include "core/Uuid.h"

namespace typlark::importers {

namespace {

namespace fs = std::filesystem;

// Picks the phrase for detect's note by looking for folder names in the path, tested in this
// order, so a path holding both "/Dropbox/" and "/iCloud Drive/" reads as Dropbox. A path matching
// none of them reads as "on this computer".
std::string placeWords(const fs::path& file)
{
    const std::string path = file.string();
    if (path.find("/Dropbox/") != std::string::npos) {
        return "in Dropbox";
    }
    if (path.find("com~apple~CloudDocs") != std::string::npos || path.find("/iCloud Drive/") != std::string::npos) {
        return "in iCloud Drive";
    }
    if (path.find("/Google Drive/") != std::string::npos) {
        return "in Google Drive";
    }
    if (path.find("/OneDrive") != std::string::npos) {
        return "in OneDrive";
    }
    return "on this computer";
}

// The temporary copy's folder, removed on every way out.
class TemporaryFolder {
public:
    // The folder gets a random name under the system temp folder. If that folder cannot be found
    // or mkdir fails, m_path stays empty and made() reports false. mkdir with mode 0700 gives
    // access to the owner only, and it fails if the name already exists.
    TemporaryFolder()
    {
        std::error_code ec;
        const fs::path path = fs::temp_directory_path(ec) / ("typlark-te-" + core::Uuid::random().toString());
        if (ec) {
            return;
        }
        // The error from create_directories is ignored; only mkdir's result decides whether the
        // folder counts as made.
        fs::create_directories(path.parent_path(), ec);
        if (::mkdir(path.c_str(), 0700) == 0) {
            m_path = path;
        }
    }
    // Removal runs only when the constructor made the folder, so a failed construction never
    // deletes a path it did not create. Errors are ignored, and the copied database files go with
    // the folder.
    ~TemporaryFolder()
    {
        if (!m_path.empty()) {
            std::error_code ec;
            fs::remove_all(m_path, ec);
        }
    }
    // Copying is deleted so two objects can never remove the same folder.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    bool made() const { return !m_path.empty(); }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// Deleters for unique_ptr, so the database handle and each prepared statement are released through
// SqliteLibrary on every return path.
struct DatabaseClose {
    void operator()(sqlite3* db) const { SqliteLibrary::get()->close(db); }
};
struct StatementFinalize {
    void operator()(sqlite3_stmt* statement) const { SqliteLibrary::get()->finalize(statement); }
};

// Each pair of bytes forms one UTF-16 unit with the low byte first, so 0x41 0x00 gives 'A'. An odd
// byte count, a high surrogate without a following low one, or a lone low surrogate gives nullopt,
// and scalar then tries UTF-8.
std::optional<std::string> utf16le(const unsigned char* bytes, int size)
{
    if (size % 2 != 0) {
        return std::nullopt;
    }
    std::u16string text(static_cast<std::size_t>(size / 2), u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A valid pair is stepped over as a whole by the extra ++i.
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                return std::nullopt;
            }
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return std::nullopt;
        }
    }
    return core::unicode::fromUtf16(text);
}

// One value of the first column of the first row, text or a UTF-16 blob.
std::optional<std::string> scalar(const SqliteLibrary& sqlite, sqlite3* db, const char* sql,
                                  const std::function<void(sqlite3_stmt*)>& bind = {})
{
    // Only the first row is read and any further rows are ignored. The result is nullopt when
    // prepare fails, when there is no row, for an empty or undecodable blob, or for NULL text.
    sqlite3_stmt* raw = nullptr;
    if (sqlite.prepareV2(db, sql, -1, &raw, nullptr) != SQLITE_OK || !raw) {
        return std::nullopt;
    }
    std::unique_ptr<sqlite3_stmt, StatementFinalize> statement(raw);
    // Parameters are bound after prepare and before the single step, so the query runs with them
    // set.
    if (bind) {
        bind(raw);
    }
    if (sqlite.step(raw) != SQLITE_ROW) {
        return std::nullopt;
    }
    // A blob is read as UTF-16LE first and only then as UTF-8. Any even-sized blob that passes the
    // surrogate checks is therefore read as UTF-16.
    if (sqlite.columnType(raw, 0) == SQLITE_BLOB) {
        const auto* bytes = static_cast<const unsigned char*>(sqlite.columnBlob(raw, 0));
        const int size = sqlite.columnBytes(raw, 0);
        if (!bytes || size <= 0) {
            return std::nullopt;
        }
        if (auto text = utf16le(bytes, size)) {
            return text;
        }
        const std::string_view utf8(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
        if (text::isUtf8(utf8)) {
            return std::string(utf8);
        }
        return std::nullopt;
    }
    // The length comes from columnBytes after columnText, which gives the byte length of the text
    // form. Building the string with that length keeps any embedded NUL bytes.
    const unsigned char* value = sqlite.columnText(raw, 0);
    if (!value) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(value), static_cast<std::size_t>(sqlite.columnBytes(raw, 0)));
}

// A decimal integer: an optional sign and digits only, no overflow.
std::optional<std::int64_t> decimal(std::string_view text)
{
    // For example, "-42" gives -42 and "+7" gives 7, while "", "-", "4a" and " 4" each give
    // nullopt.
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const int digit = c - '0';
        // The check runs before the multiply, so value * 10 + digit never passes the int64
        // maximum. "9223372036854775807" is accepted; "9223372036854775808" gives nullopt.
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// Collects every file named IndexedDB.sqlite3 below folder, counting depth from 0 and stopping
// past input::maxFolderDepth. The order follows input::list.
void findDatabases(const fs::path& folder, int depth, std::vector<fs::path>& out)
{
    if (depth > input::maxFolderDepth) {
        return;
    }
    for (const auto& entry : input::list(folder)) {
        if (entry.folder) {
            findDatabases(entry.path, depth + 1, out);
        } else if (entry.path.filename() == "IndexedDB.sqlite3") {
            out.push_back(entry.path);
        }
    }
}

// Returns the count from the first database, in the order found, whose name and store both match.
// Databases that fail at any step are skipped.
std::optional<std::int64_t> countHistory(const fs::path& folder)
{
    std::vector<fs::path> databases;
    findDatabases(folder, 0, databases);
    for (const auto& db : databases) {
        if (auto count = TextExpanderLocalStore::recordCount(db, "expansions-4", "expansion")) {
            return count;
        }
    }
    return std::nullopt;
}

// At least one character must come before the extension. ".textexpander" alone, 13 characters, is
// rejected, while "a.textexpander" is accepted.
bool isLibraryName(const std::string& name)
{
    return (name.size() > 13 && name.ends_with(".textexpander"))
        || (name.size() > 21 && name.ends_with(".textexpandersettings"));
}

// State for one findLibraries call: the deadline checked during the walk, and the libraries
// collected so far.
struct Search {
    std::chrono::steady_clock::time_point deadline;
    std::vector<TextExpanderLocalStore::Library> found;

    bool late() const { return std::chrono::steady_clock::now() >= deadline; }

    // lstat does not follow symbolic links, so a link is neither a regular file nor a folder and
    // is skipped. Folders are kept with size 0. Regular files must be larger than 1000 bytes, and
    // both kinds must be readable by this process.
    void consider(const fs::path& path)
    {
        struct stat info { };
        if (::lstat(path.c_str(), &info) != 0) {
            return;
        }
        const bool folder = S_ISDIR(info.st_mode);
        if (!folder && !S_ISREG(info.st_mode)) {
            return;
        }
        const auto bytes = folder ? 0 : static_cast<std::uintmax_t>(info.st_size);
        if ((bytes <= 1000 && !folder) || ::access(path.c_str(), R_OK) != 0) {
            return;
        }
        // Seconds plus nanoseconds cut down to microseconds: 5 s and 1,999 ns give 5 s 1 µs.
        const auto modified = core::Date{} + std::chrono::seconds(info.st_mtim.tv_sec)
            + std::chrono::microseconds(info.st_mtim.tv_nsec / 1000);
        found.push_back({path, modified, bytes});
    }

    // The walk is depth-first and checks the deadline before each entry, so a slow tree ends early
    // with what was found so far. An entry with a library name is considered and never descended,
    // even if it is a folder. Folders whose names begin with "." are skipped.
    void walk(const fs::path& folder, int depth)
    {
        if (depth > input::maxFolderDepth || late()) {
            return;
        }
        for (const auto& entry : input::list(folder)) {
            if (late()) {
                return;
            }
            const std::string name = entry.path.filename().string();
            if (isLibraryName(name)) {
                consider(entry.path);
            } else if (entry.folder && !name.starts_with(".")) {
                walk(entry.path, depth + 1);
            }
        }
    }
};

} // namespace

// Joins the last two folder names of the parent path with " ▸ ". For example,
// /Users/a/Dropbox/TextExpander/Settings.textexpander gives "Dropbox ▸ TextExpander". With fewer
// folders all of them are shown, and a file at the root gives an empty string.
std::string TextExpanderLocalStore::Library::location() const
{
    std::vector<std::string> parts;
    for (const auto& part : url.parent_path()) {
        // The root component and the empty component left by a trailing separator are dropped.
        if (part != "/" && !part.empty()) {
            parts.push_back(part.string());
        }
    }
    std::string out;
    const std::size_t from = parts.size() > 2 ? parts.size() - 2 : 0;
    for (std::size_t i = from; i < parts.size(); ++i) {
        if (!out.empty()) {
            out += " \u25B8 ";
        }
        out += parts[i];
    }
    return out;
}

// Runs three independent probes: the app, checked in the system Applications folder and then the
// user's; the first existing settings library among fixed places under home; and the WebKit data
// with its history count. It then builds the note from whichever case applies.
TextExpanderLocalStore TextExpanderLocalStore::detect(const fs::path& home)
{
    TextExpanderLocalStore found;
    for (const fs::path& app : {fs::path("/Applications/TextExpander.app"), home / "Applications/TextExpander.app"}) {
        if (!input::exists(app)) {
            continue;
        }
        found.appInstalled = true;
        found.appURL = app;
        // The version is set only when Info.plist reads without following links, its root is a
        // dictionary, and the key holds a string. A failed read still leaves appInstalled true.
        if (auto data = input::readFile(app / "Contents/Info.plist", input::Links::refuse)) {
            if (auto info = Plist::parse(*data); info && info->dict()) {
                if (const std::string* version = info->findString("CFBundleShortVersionString")) {
                    found.appVersion = *version;
                }
            }
        }
        // The first app found wins, so the system copy takes priority over the user's even when
        // its Info.plist cannot be read.
        break;
    }
    static const char* const places[] = {
        "Library/Application Support/TextExpander/Settings.textexpander",
        "Library/Containers/com.smileonmymac.textexpander/Data/Library/Application "
        "Support/TextExpander/Settings.textexpander",
        "Library/Group Containers/7PKJ6G4DXL.com.smileonmymac.textexpander/Settings.textexpander",
        "Dropbox/TextExpander/Settings.textexpander",
        "Library/Mobile Documents/com~apple~CloudDocs/TextExpander/Settings.textexpander",
        "Google Drive/My Drive/TextExpander/Settings.textexpander",
        // A copied TextExpander folder chosen as it is.
        "Settings.textexpander",
    };
    // The first existing place wins, so the local Application Support library is chosen over the
    // synced copies.
    for (const char* place : places) {
        if (input::exists(home / place)) {
            found.readableLibrary = home / place;
            break;
        }
    }
    const fs::path webKit = home / "Library/WebKit/com.smileonmymac.textexpander/WebsiteData";
    if (input::exists(webKit)) {
        found.webKitData = webKit;
        found.expansionHistoryCount = countHistory(webKit);
    }

    // A readable library decides the note before the app's status is considered.
    if (found.readableLibrary) {
        found.note = "Your snippets are " + placeWords(*found.readableLibrary) + ". Typlark can import them directly.";
    } else if (!found.appInstalled) {
        found.note = "TextExpander is not installed on this computer. Choose an exported file instead.";
    } else {
        found.note = "TextExpander";
        if (found.appVersion) {
            found.note += " v" + *found.appVersion;
        }
        found.note += " keeps your snippets in its cloud, not on this computer.";
        if (found.expansionHistoryCount) {
            found.note += " Its local data holds " + std::to_string(*found.expansionHistoryCount)
                + " expansion history entries and no snippets.";
        }
        found.note += " Export a group as a file from app.textexpander.com (Import/Export, then Export) and choose "
                      "that file here.";
    }
    return found;
}

// Copies the database into a private temporary folder and opens the copy read-only. It then checks
// the IndexedDB name, looks up the object store's id and counts that store's records. Each failure
// gives nullopt, and the temporary folder is removed on return.
std::optional<std::int64_t> TextExpanderLocalStore::recordCount(const fs::path& db, std::string_view databaseName,
                                                                std::string_view store)
{
    TemporaryFolder folder;
    if (!folder.made()) {
        return std::nullopt;
    }
    // A missing companion file is skipped. A path that exists but is not a regular file, a
    // symbolic link included, ends the count. The copies keep the same base name, so SQLite finds
    // the -wal and -shm files next to the copy.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const fs::path source = db.string() + suffix;
        std::error_code ec;
        const auto status = fs::symlink_status(source, ec);
        if (ec || !fs::exists(status)) {
            continue;
        }
        if (!fs::is_regular_file(status)) {
            return std::nullopt;
        }
        fs::copy_file(source, folder.path() / (std::string("IndexedDB.sqlite3") + suffix), ec);
        if (ec) {
            return std::nullopt;
        }
    }
    // Without the database library the store reads as one that cannot be
    // opened.
    const SqliteLibrary* sqlite = SqliteLibrary::get();
    if (!sqlite) {
        return std::nullopt;
    }
    sqlite3* raw = nullptr;
    const fs::path copy = folder.path() / "IndexedDB.sqlite3";
    const int opened = sqlite->openV2(copy.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, DatabaseClose> handle(raw);
    if (opened != SQLITE_OK || !raw) {
        return std::nullopt;
    }
    // The file comes from elsewhere: its schema may not run functions or
    // change what these queries do.
    sqlite->dbConfig(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite->dbConfig(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);

    auto name = scalar(*sqlite, raw, "SELECT value FROM IDBDatabaseInfo WHERE key = 'DatabaseName'");
    if (!name) {
        return std::nullopt;
    }
    // A name read from UTF-16 may carry NUL characters. They are removed first, so "expansions-4"
    // followed by a NUL still matches.
    std::erase(*name, '\0');
    if (*name != databaseName) {
        return std::nullopt;
    }
    const std::string storeName(store);
    const auto id = scalar(*sqlite, raw, "SELECT id FROM ObjectStoreInfo WHERE name = ?", [&](sqlite3_stmt* statement) {
        sqlite->bindText(statement, 1, storeName.data(), static_cast<int>(storeName.size()), SQLITE_TRANSIENT);
    });
    if (!id) {
        return std::nullopt;
    }
    // An id that is not a decimal integer becomes -1, and the count query runs with that value.
    const std::int64_t storeID = decimal(*id).value_or(-1);
    const auto count = scalar(*sqlite, raw, "SELECT COUNT(*) FROM Records WHERE objectStoreID = ?",
                              [&](sqlite3_stmt* statement) { sqlite->bindInt64(statement, 1, storeID); });
    if (!count) {
        return std::nullopt;
    }
    // COUNT(*) comes back as text and is parsed back into an integer.
    return decimal(*count);
}

// HOME is used if it is set and not empty. /media/USER and /run/media/USER are added only when
// USER is set and holds no slash, so the name stays a single path component.
std::vector<TextExpanderLocalStore::Library>
TextExpanderLocalStore::findLibraries(std::chrono::duration<double> timeout)
{
    std::vector<fs::path> roots;
    if (const char* home = std::getenv("HOME"); home && *home) {
        roots.emplace_back(home);
    }
    const char* user = std::getenv("USER");
    if (user && *user && std::string_view(user).find('/') == std::string_view::npos) {
        roots.push_back(fs::path("/media") / user);
        roots.push_back(fs::path("/run/media") / user);
    }
    return findLibraries(timeout, roots);
}

std::vector<TextExpanderLocalStore::Library>
TextExpanderLocalStore::findLibraries(std::chrono::duration<double> timeout, const std::vector<fs::path>& roots)
{
    // One deadline covers all the roots, so time spent on an early root shortens the search of the
    // later ones. The results are sorted newest first, and the stable sort keeps walk order for
    // equal times.
    Search search;
    search.deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);
    for (const auto& root : roots) {
        search.walk(root, 0);
    }
    std::stable_sort(search.found.begin(), search.found.end(),
                     [](const Library& a, const Library& b) { return a.modified > b.modified; });
    return std::move(search.found);
}

} // namespace typlark::importers
