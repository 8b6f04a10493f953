// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <memory>

#include <sqlite3.h>
#include <stdlib.h>

#include "ImportersTestSupport.h"
#include "importers/TextExpanderLocalStore.h"

using namespace typlark;
using namespace typlark::test;
using importers::TextExpanderLocalStore;
namespace fs = std::filesystem;

namespace {

// Its version string is what detection reports: the cloud test expects "7.2" back in the note.
const char* const kInfoPlist = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                               "<key>CFBundleShortVersionString</key><string>7.2</string></dict></plist>";

// TextExpander's browser store: a WAL database whose name is stored as a
// UTF-16LE blob with NULs, and records left in the write-ahead log.
class BrowserDatabase {
public:
    // Builds a SQLite file shaped like a browser store: one database-name row, two object stores,
    // `records` rows under store 3, and one row under store 4 that a count of store 3 must not
    // include.
    BrowserDatabase(const fs::path& file, std::u16string name, int records)
    {
        fs::create_directories(file.parent_path());
        sqlite3_open(file.c_str(), &m_db);
        // WAL mode writes new pages to a separate -wal file until a checkpoint copies them into
        // the main file.
        exec("PRAGMA journal_mode=WAL");
        exec("CREATE TABLE IDBDatabaseInfo (key TEXT, value)");
        exec("CREATE TABLE ObjectStoreInfo (id INTEGER, name TEXT)");
        exec("CREATE TABLE Records (objectStoreID INTEGER, key, value)");
        exec("INSERT INTO ObjectStoreInfo VALUES (3, 'expansion'), (4, 'other')");
        sqlite3_stmt* statement = nullptr;
        // The name is bound as a blob rather than text, so its raw bytes, NULs included, are
        // stored as given.
        sqlite3_prepare_v2(m_db, "INSERT INTO IDBDatabaseInfo VALUES ('DatabaseName', ?)", -1, &statement, nullptr);
        std::string bytes;
        // Each unit is written low byte first, as UTF-16LE: u'e' becomes 65 00.
        for (const char16_t c : name) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the local string may go away after
        // binding.
        sqlite3_bind_blob(statement, 1, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        sqlite3_step(statement);
        sqlite3_finalize(statement);
        // With automatic checkpoints off, the records that follow stay in the -wal file while this
        // connection is open, which the cloud test checks.
        exec("PRAGMA wal_autocheckpoint=0");
        for (int i = 0; i < records; ++i) {
            exec("INSERT INTO Records VALUES (3, " + std::to_string(i) + ", 'x')");
        }
        exec("INSERT INTO Records VALUES (4, 0, 'x')");
    }
    // The connection stays open for the object's lifetime, so checks that need the -wal file must
    // run before it is destroyed.
    ~BrowserDatabase() { sqlite3_close(m_db); }

private:
    // Fails the current test and prints the statement that did not return SQLITE_OK.
    void exec(const std::string& sql)
    {
        ASSERT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    sqlite3* m_db = nullptr;
};

// The temporary folder is pointed at a private one, to see what is left.
class LocalStoreTest : public ::testing::Test {
protected:
    // Points TMPDIR at a fresh folder so each test can check that nothing was left behind there.
    // The earlier value is saved first so it can be put back.
    LocalStoreTest()
    {
        const char* previous = std::getenv("TMPDIR");
        m_previous = previous ? std::optional<std::string>(previous) : std::nullopt;
        fs::create_directories(tmp.path());
        ::setenv("TMPDIR", tmp.path().c_str(), 1);
    }
    // Restores TMPDIR, or unsets it if it was unset before, so later tests see the original
    // environment.
    ~LocalStoreTest() override
    {
        if (m_previous) {
            ::setenv("TMPDIR", m_previous->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }

    // Passed to detection as the home folder, so only what a test creates under it is found.
    TempDir home;
    TempDir tmp;

private:
    std::optional<std::string> m_previous;
};

TEST_F(LocalStoreTest, NothingInstalled)
{
    const auto found = TextExpanderLocalStore::detect(home.path());
    EXPECT_FALSE(found.appInstalled);
    EXPECT_EQ(found.note, "TextExpander is not installed on this computer. Choose an exported file instead.");
}

TEST_F(LocalStoreTest, SettingsPlacesInOrder)
{
    writeFile(home / "Dropbox/TextExpander/Settings.textexpander", "x");
    auto found = TextExpanderLocalStore::detect(home.path());
    EXPECT_EQ(found.readableLibrary, home / "Dropbox/TextExpander/Settings.textexpander");
    EXPECT_EQ(found.note, "Your snippets are in Dropbox. Typlark can import them directly.");

    // Once both places hold a settings file, the one under Library is reported, so it is looked
    // for first.
    writeFile(home / "Library/Application Support/TextExpander/Settings.textexpander", "x");
    found = TextExpanderLocalStore::detect(home.path());
    EXPECT_EQ(found.readableLibrary, home / "Library/Application Support/TextExpander/Settings.textexpander");
    EXPECT_EQ(found.note, "Your snippets are on this computer. Typlark can import them directly.");

    TempDir copied;
    writeFile(copied / "Settings.textexpander", "x");
    // A folder holding the file at its top level is accepted as well.
    EXPECT_EQ(TextExpanderLocalStore::detect(copied.path()).readableLibrary, copied / "Settings.textexpander");
}

TEST_F(LocalStoreTest, CloudNoteWithHistoryCount)
{
    writeFile(home / "Applications/TextExpander.app/Contents/Info.plist", kInfoPlist);
    const auto db = home
        / "Library/WebKit/com.smileonmymac.textexpander/WebsiteData/IndexedDB/v1/app/abc/IndexedDB.sqlite3";
    // The two NULs are appended one at a time because a literal containing them would stop
    // converting at the first NUL. Detection must still find the name with them at its end.
    BrowserDatabase browser(db, std::u16string(u"expansions-4") + u'\0' + u'\0', 1234);
    ASSERT_TRUE(fs::exists(db.string() + "-wal"));

    const auto found = TextExpanderLocalStore::detect(home.path());
    EXPECT_TRUE(found.appInstalled);
    EXPECT_EQ(found.appURL, home / "Applications/TextExpander.app");
    EXPECT_EQ(found.appVersion, "7.2");
    // 1234 counts only the store-3 records; the single store-4 row is not included.
    EXPECT_EQ(found.expansionHistoryCount, 1234);
    EXPECT_EQ(found.note,
              "TextExpander v7.2 keeps your snippets in its cloud, not on this computer. Its local data "
              "holds 1234 expansion history entries and no snippets. Export a group as a file from "
              "app.textexpander.com (Import/Export, then Export) and choose that file here.");
    // Reading the database must leave no copies in the temporary folder.
    EXPECT_TRUE(entries(tmp.path()).empty());
}

TEST_F(LocalStoreTest, RecordCountCases)
{
    const auto other = home / "other/IndexedDB.sqlite3";
    {
        BrowserDatabase browser(other, u"expansions-3", 5);
        // A database name that does not match gives no count, not zero.
        EXPECT_EQ(TextExpanderLocalStore::recordCount(other, "expansions-4", "expansion"), std::nullopt);
        EXPECT_EQ(TextExpanderLocalStore::recordCount(other, "expansions-3", "expansion"), 5);
        // A name with a quote is a value, not part of the query.
        EXPECT_EQ(TextExpanderLocalStore::recordCount(other, "expansions-3", "x' OR '1'='1"), std::nullopt);
    }
    // A missing file and a file that is not a database both give no count.
    EXPECT_EQ(TextExpanderLocalStore::recordCount(home / "missing.sqlite3", "expansions-4", "expansion"), std::nullopt);
    writeFile(home / "garbage/IndexedDB.sqlite3", "not a database");
    EXPECT_EQ(TextExpanderLocalStore::recordCount(home / "garbage/IndexedDB.sqlite3", "expansions-4", "expansion"),
              std::nullopt);
    EXPECT_TRUE(entries(tmp.path()).empty());

    // An Info.plist without a version string gives a note with no version in it.
    writeFile(home / "Applications/TextExpander.app/Contents/Info.plist", "<plist><dict/></plist>");
    // The data folder exists but holds no database, so webKitData is set and the history count is
    // empty.
    fs::create_directories(home / "Library/WebKit/com.smileonmymac.textexpander/WebsiteData");
    const auto found = TextExpanderLocalStore::detect(home.path());
    EXPECT_FALSE(found.expansionHistoryCount);
    EXPECT_TRUE(found.webKitData);
    EXPECT_TRUE(found.note.starts_with("TextExpander keeps your snippets in its cloud, not on this computer. Export"));
}

TEST_F(LocalStoreTest, FindLibrariesWalksWithinTheDeadline)
{
    using namespace std::chrono_literals;
    const auto now = fs::file_time_type::clock::now();
    // Kept at 1001 bytes, while the 1000-byte file in Documents and the file inside the hidden
    // folder must not appear in the results.
    writeFile(home / "Dropbox/TextExpander/Settings.textexpander", std::string(1001, 'x'));
    writeFile(home / "Documents/small.textexpander", std::string(1000, 'x'));
    writeFile(home / "Documents/Newer.textexpander", std::string(2000, 'x'));
    writeFile(home / ".hidden/Secret.textexpander", std::string(2000, 'x'));
    fs::create_directories(home / "Backups/Bundle.textexpandersettings");
    fs::last_write_time(home / "Dropbox/TextExpander/Settings.textexpander", now - 48h);
    fs::last_write_time(home / "Documents/Newer.textexpander", now - 1h);
    fs::last_write_time(home / "Backups/Bundle.textexpandersettings", now - 24h);
    // A link back to home makes a loop. The walk must still end and list each library once.
    fs::create_directory_symlink(home.path(), home / "Documents/loop");

    const auto found = TextExpanderLocalStore::findLibraries(5s, {home.path()});
    // Newest first: 1 hour old, then 24 hours, then 48 hours.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].url, home / "Documents/Newer.textexpander");
    EXPECT_EQ(found[1].url, home / "Backups/Bundle.textexpandersettings");
    // The settings bundle is a folder, and it is reported as 0 bytes.
    EXPECT_EQ(found[1].bytes, 0u);
    EXPECT_EQ(found[2].url, home / "Dropbox/TextExpander/Settings.textexpander");
    EXPECT_EQ(found[2].bytes, 1001u);
    // Under home, the location joins the parent folders with ▸.
    EXPECT_EQ(found[2].location(), "Dropbox \u25B8 TextExpander");

    // Past the deadline nothing more is walked, and the call still returns.
    EXPECT_TRUE(TextExpanderLocalStore::findLibraries(0s, {home.path()}).empty());
    // A path under /Volumes shows the volume and the parent folder, without the /Volumes prefix. A
    // file at the root has no folders to show, so it gives an empty string.
    EXPECT_EQ((TextExpanderLocalStore::Library{"/Volumes/Backup/TE/Settings.textexpander", {}, 0}).location(),
              "Backup \u25B8 TE");
    EXPECT_EQ((TextExpanderLocalStore::Library{"/x.textexpander", {}, 0}).location(), "");
}

} // namespace
