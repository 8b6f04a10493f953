// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "ArchiveMaker.h"
#include "EventLoopWait.h"
#include "FeedServer.h"
#include "UpdateFixture.h"
#include "app/updates/FeedUpdater.h"
#include "app/updates/UpdateArchive.h"
#include "app/updates/UpdateFeed.h"
#include "app/updates/UpdateInstaller.h"
#include "platform/linux/QtScheduler.h"

using namespace typlark::app::updates;
using namespace typlark::app::updates::testing;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as text; a missing file gives an empty string, which the assertions then
// see as a mismatch.
std::string read(const fs::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write(const fs::path& path, const std::string& text)
{
    // Parent folders are created first, so any nested path can be written in one call.
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

TEST(UpdateFeed, ReadsItemsAndComparesBuilds)
{
    // Elements carry the typlark: prefix here, while LiveFixture::offer writes them without it;
    // the parser accepts both.
    const QByteArray feed = R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:typlark="https://typlark.app/xml-namespaces/update">
 <channel><title>Typlark</title>
  <item><title>1.3</title><pubDate>Tue, 01 Dec 2026 10:00:00 +0000</pubDate>
   <typlark:version>130</typlark:version><typlark:shortVersionString>1.3</typlark:shortVersionString>
   <typlark:releaseNotesLink>https://example.invalid/1.3.html</typlark:releaseNotesLink>
   <typlark:criticalUpdate/>
   <enclosure url="https://example.invalid/1.3.tar.xz" length="42" typlark:edSignature="c2ln"/></item>
  <item><typlark:version>125</typlark:version>
   <enclosure url="https://example.invalid/1.2.5.tar.xz" length="1" typlark:edSignature="x"/></item>
  <item><title>no version, left out</title><enclosure url="https://example.invalid/x"/></item>
 </channel></rss>)";
    const auto items = UpdateFeed::parse(feed);
    ASSERT_TRUE(items);
    // Three items go in and two come out: the item without a version is dropped.
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[0].displayVersion, "1.3");
    EXPECT_EQ((*items)[0].length, 42u);
    EXPECT_EQ((*items)[0].signature, "c2ln");
    EXPECT_TRUE((*items)[0].critical);
    EXPECT_TRUE((*items)[0].date);
    EXPECT_EQ((*items)[1].displayVersion, "125"); // no short version: the build stands in

    // newestOffer returns the newest build above the current one: 130 against "120", none against
    // "130"; with "130" passed as the third argument that build is passed over and 125 is offered.
    EXPECT_EQ(UpdateFeed::newestOffer(*items, "120")->version, "130");
    EXPECT_FALSE(UpdateFeed::newestOffer(*items, "130"));
    EXPECT_EQ(UpdateFeed::newestOffer(*items, "120", "130")->version, "125");
    // Both a document that is not a feed and unclosed XML are refused.
    EXPECT_FALSE(UpdateFeed::parse("<html><body>not a feed</body></html>"));
    EXPECT_FALSE(UpdateFeed::parse("<rss><channel><item>"));

    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Parts compare as numbers, so "1.10" is after "1.9", "2" equals "2.0", a missing part sorts
    // first, and a 20-digit part compares as greater than "1".
    for (const auto& c : {Case{"1.10", "1.9", 1}, Case{"2", "2.0", 0}, Case{"1.2", "1.2.1", -1},
                          Case{"1.0-beta", "1.0.1", 1}, Case{"99999999999999999999", "1", 1}}) {
        EXPECT_EQ(UpdateFeed::compareVersions(c.a, c.b), c.order) << c.a << " " << c.b;
    }
}

TEST(UpdateArchive, SignatureMustMatchKeyAndBytes)
{
    const auto keys = makeKeys();
    const auto other = makeKeys();
    const QByteArray bytes = makeArchive({{"Typlark/typlark", AE_IFREG, "#!new"}});
    const std::string signature = sign(bytes, keys);
    // The signature covers the exact bytes under one public key: one flipped bit, another key, an
    // empty signature or text that is not base64 each fail.
    EXPECT_TRUE(UpdateArchive::signatureValid(bytes, signature, keys.publicKey));
    QByteArray tampered = bytes;
    tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 1);
    EXPECT_FALSE(UpdateArchive::signatureValid(tampered, signature, keys.publicKey));
    EXPECT_FALSE(UpdateArchive::signatureValid(bytes, signature, other.publicKey));
    EXPECT_FALSE(UpdateArchive::signatureValid(bytes, "", keys.publicKey));
    EXPECT_FALSE(UpdateArchive::signatureValid(bytes, "not base64!", keys.publicKey));
}

TEST(UpdateArchive, HostileEntriesRefuseTheWholeArchive)
{
    struct Case {
        const char* what;
        std::vector<Entry> entries;
    };
    const Case cases[] = {
        {"parent", {{"../escape", AE_IFREG, "x"}}},
        {"nested parent", {{"Typlark/../../escape", AE_IFREG, "x"}}},
        {"absolute", {{"/tmp/typlark-absolute-escape", AE_IFREG, "x"}}},
        {"link out", {{"Typlark/out", AE_IFLNK, "", "../../.."}}},
        {"absolute link", {{"Typlark/etc", AE_IFLNK, "", "/etc"}}},
        {"through a link", {{"Typlark/dir", AE_IFLNK, "", "."}, {"Typlark/dir/x", AE_IFREG, "x"}}},
        {"hard link", {{"Typlark/a", AE_IFREG, "x"}, {"Typlark/b", AE_IFREG, "", "/etc/passwd"}}},
        {"fifo", {{"Typlark/fifo", AE_IFIFO, ""}}},
    };
    // Each case gets its own temporary folder; one bad entry refuses the whole archive, and the
    // test checks that nothing landed beside the folder or at the absolute path.
    for (const auto& c : cases) {
        const typlark::test::TempDir temp("typlark-updates");
        const fs::path& dir = temp.path();
        const auto extracted = UpdateArchive::extract(makeArchive(c.entries), dir.string());
        EXPECT_FALSE(extracted) << c.what;
        EXPECT_FALSE(fs::exists(dir.parent_path() / "escape")) << c.what;
    }
    EXPECT_FALSE(fs::exists("/tmp/typlark-absolute-escape"));

    const typlark::test::TempDir temp("typlark-updates");
    const fs::path& dir = temp.path();
    // A well-formed archive: a folder, an executable with mode 0755, and a link from lib to
    // ../typlark that stays inside Typlark.
    const auto good = makeArchive({{"Typlark", AE_IFDIR},
                                   {"Typlark/typlark", AE_IFREG, "binary", "", 0755},
                                   {"Typlark/lib", AE_IFDIR},
                                   {"Typlark/lib/current", AE_IFLNK, "", "../typlark"}},
                                  true);
    const auto extracted = UpdateArchive::extract(good, dir.string());
    EXPECT_TRUE(extracted) << extracted.error();
    EXPECT_EQ(read(dir / "Typlark/typlark"), "binary");
    // Mode 0755 must survive extraction: owner all rights, group and others read and execute.
    EXPECT_TRUE(fs::status(dir / "Typlark/typlark").permissions()
                == (fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                    | fs::perms::others_exec));
    // applicationIn points at the extracted Typlark folder inside the extraction directory.
    EXPECT_EQ(UpdateInstaller::applicationIn(dir.string()), (dir / "Typlark").string());
}

TEST(UpdateInstaller, SwapPutsTheNewCopyInPlaceOrRollsBack)
{
    const typlark::test::TempDir temp("typlark-updates");
    const fs::path& root = temp.path();
    write(root / "Applications/Typlark/typlark", "old");
    write(root / "Applications/.staging/Typlark/typlark", "new");
    // On success the staged copy sits at the installed path, and the value returned is the folder
    // the old copy was moved to.
    auto result = UpdateInstaller::swap((root / "Applications/Typlark").string(),
                                        (root / "Applications/.staging/Typlark").string());
    ASSERT_TRUE(result) << result.error().sentence;
    EXPECT_EQ(read(root / "Applications/Typlark/typlark"), "new");
    EXPECT_EQ(read(fs::path(result.value()) / "typlark"), "old");

    // With a staging path that does not exist the swap fails, reports rolledBack, and the
    // installed copy from the first swap is still in place.
    result = UpdateInstaller::swap((root / "Applications/Typlark").string(), (root / "missing").string());
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().rolledBack);
    EXPECT_EQ(read(root / "Applications/Typlark/typlark"), "new");
}

// The real updater against a loopback feed, installing into a temporary
// ~/Applications layout.
struct LiveFixture : UpdateFixture {
    FeedServer server;
    KeyPair keys = makeKeys();
    // The real Qt scheduler, so transfers and timers run only while the event loop turns, which is
    // what waitUntil with runningEvents provides.
    typlark::platform::QtScheduler qt;
    typlark::test::TempDir homeFolder{"typlark-updates"};
    fs::path home = homeFolder.path();
    fs::path installed = home / "Applications/Typlark";
    std::vector<std::string> relaunched;
    std::vector<std::string> reports;
    // Set from finishedUpdateCycle: empty after a successful cycle, otherwise the error with its
    // code and description.
    std::optional<UpdateError> finished;
    bool cycleDone = false;

    // The delegate points the updater at the loopback feed and copies every report into the
    // fixture's vectors for the assertions.
    struct Delegate final : UpdaterDelegate {
        LiveFixture& f;
        explicit Delegate(LiveFixture& fixture)
            : f(fixture)
        {
        }
        std::optional<std::string> feedURL() override { return f.server.url("/appcast.xml"); }
        void foundValidUpdate(const UpdateItem& item) override { f.reports.push_back("found " + item.displayVersion); }
        void foundNoUpdate() override { f.reports.push_back("none"); }
        void finishedUpdateCycle(const std::optional<UpdateError>& error) override
        {
            f.finished = error;
            f.cycleDone = true;
        }
        void willRelaunch() override { f.reports.push_back("will relaunch"); }
    } delegate{*this};
    // The driver uses the fixture's context, so any window it shows is a FakeWindow counted in
    // windowShows.
    UpdateDriver driver{driverContext()};
    std::unique_ptr<FeedUpdater> updater;

    LiveFixture()
    {
        write(installed / "typlark", "old build");
        // The updater runs as build "120" shown as "1.2", trusts only this fixture's public key,
        // and installs into the temporary folder; the relaunch hook records the executable and
        // returns true, the path hook deletes a tree, and the last hook does nothing.
        FeedUpdater::Config config{qt,
                                   "120",
                                   "1.2",
                                   keys.publicKey,
                                   installed.string(),
                                   [this](const std::string& exe) {
                                       relaunched.push_back(exe);
                                       return true;
                                   },
                                   [](const std::string& path) { fs::remove_all(path); },
                                   [] {}};
        // The updater is made last, after the delegate and the driver it is handed, and start()
        // must succeed here.
        updater = std::make_unique<FeedUpdater>(config, delegate, driver);
        const auto started = updater->start();
        EXPECT_TRUE(started) << started.error();
    }

    // The length is given apart from the archive, so a test can promise more bytes than the server
    // sends.
    void offer(const QByteArray& archive, const std::string& signature, std::size_t length)
    {
        const std::string feed = "<rss><channel><item><version>130</version><shortVersionString>1.3"
                                 "</shortVersionString><enclosure url=\""
            + server.url("/Typlark-1.3.tar.xz") + "\" length=\"" + std::to_string(length) + "\" edSignature=\""
            + signature + "\"/></item></channel></rss>";
        server.respond("/appcast.xml", answer(feed));
        server.respond("/Typlark-1.3.tar.xz", answer(archive.toStdString()));
    }

    // Plays the person: check, Install, and wait for the end of the cycle.
    void installThroughTheWindow()
    {
        // Waits until the check leaves "checking" or the cycle ends (as it does with no update);
        // Install is pressed only when the stage is "found", and the method then waits for the
        // cycle to end.
        updater->checkForUpdates();
        ASSERT_TRUE(typlark::test::waitUntil(typlark::test::runningEvents, [&] {
            return driver.session().stage().kind != UpdateStage::Kind::checking || cycleDone;
        }));
        if (driver.session().stage().kind == UpdateStage::Kind::found) {
            driver.session().onInstall();
        }
        ASSERT_TRUE(typlark::test::waitUntil(typlark::test::runningEvents, [&] { return cycleDone; }));
    }
};

TEST(FeedUpdater, GoodSignedArchiveInstallsAndRelaunches)
{
    LiveFixture f;
    const QByteArray archive = makeArchive({{"Typlark/typlark", AE_IFREG, "new build", "", 0755}});
    f.offer(archive, sign(archive, f.keys), static_cast<std::size_t>(archive.size()));
    f.installThroughTheWindow();
    // An empty `finished` means success; the message is streamed only if the check fails.
    EXPECT_FALSE(f.finished) << f.finished->description;
    EXPECT_EQ(read(f.installed / "typlark"), "new build");
    EXPECT_EQ(f.relaunched, std::vector<std::string>{(f.installed / "typlark").string()});
    EXPECT_EQ(f.reports, (std::vector<std::string>{"found 1.3", "will relaunch"}));
    // The last request carries the display version in its user agent, "Typlark/1.2".
    EXPECT_EQ(f.server.requests().back().headers["user-agent"], "Typlark/1.2");
    // Nothing is left beside the installed copy.
    int leftovers = 0;
    for (const auto& entry : fs::directory_iterator(f.home / "Applications")) {
        // Counts every entry under Applications except Typlark, so a staging folder or moved-aside
        // old copy left behind fails the test.
        leftovers += entry.path().filename() != "Typlark";
    }
    EXPECT_EQ(leftovers, 0);
}

TEST(FeedUpdater, BadDownloadsAreRefusedAndTheInstalledCopyStays)
{
    struct Case {
        const char* what;
        int code;
    };
    // Each case expects its own code: 3001 for a bad signature, 3000 for none, 2000 for a short
    // download, 3002 for an entry or link leaving the folder.
    for (const auto& c : {Case{"tampered", 3001}, Case{"wrong key", 3001}, Case{"unsigned", 3000},
                          Case{"truncated", 2000}, Case{"escaping entry", 3002}, Case{"escaping link", 3002}}) {
        // Each case starts from a fresh fixture, with a new feed server, keys and installed copy.
        LiveFixture f;
        const std::string what = c.what;
        QByteArray archive = makeArchive({{"Typlark/typlark", AE_IFREG, "new build", "", 0755}});
        std::string signature = sign(archive, f.keys);
        std::size_t length = static_cast<std::size_t>(archive.size());
        if (what == "tampered") {
            // A byte near the end is changed after signing, so the signature no longer matches.
            archive[archive.size() - 5] = static_cast<char>(archive[archive.size() - 5] ^ 0x20);
        } else if (what == "wrong key") {
            signature = sign(archive, makeKeys());
        } else if (what == "unsigned") {
            signature.clear();
        } else if (what == "truncated") {
            // The archive is unchanged, but the feed promises 100 bytes more than the server
            // sends.
            length += 100; // the server sends less than the feed promised
        } else if (what == "escaping entry") {
            // The escaping archives are signed again with the right key, so only the extraction
            // check can refuse them.
            archive = makeArchive({{"../../evil", AE_IFREG, "x"}, {"Typlark/typlark", AE_IFREG, "new"}});
            signature = sign(archive, f.keys);
            length = static_cast<std::size_t>(archive.size());
        } else {
            archive = makeArchive({{"Typlark/typlark", AE_IFLNK, "", "/bin/sh"}});
            signature = sign(archive, f.keys);
            length = static_cast<std::size_t>(archive.size());
        }
        f.offer(archive, signature, length);
        f.installThroughTheWindow();
        ASSERT_TRUE(f.finished) << what;
        EXPECT_EQ(f.finished->code, c.code) << what;
        EXPECT_EQ(f.driver.session().stage().kind, UpdateStage::Kind::failed) << what;
        EXPECT_EQ(read(f.installed / "typlark"), "old build") << what;
        EXPECT_TRUE(f.relaunched.empty()) << what;
        // "../../evil" would climb out of the extraction folder; the check makes sure no such file
        // shows up under home.
        EXPECT_FALSE(fs::exists(f.home / "evil")) << what;
    }
}

// A scheduled check with automatic downloads on downloads and checks the
// archive without a window, then asks (the window at "ready") before
// installing; with them off it only reports. A download that fails its
// check shows nothing and changes nothing.
TEST(FeedUpdater, ScheduledChecksDownloadOnlyWhenAutomaticDownloadsAreOn)
{
    struct Case {
        const char* what;
        bool downloads;
        bool tampered;
    };
    for (const auto& c : {Case{"downloads on", true, false}, Case{"downloads off", false, false},
                          Case{"downloads on, tampered", true, true}}) {
        SCOPED_TRACE(c.what);
        LiveFixture f;
        QByteArray archive = makeArchive({{"Typlark/typlark", AE_IFREG, "new build", "", 0755}});
        const std::string signature = sign(archive, f.keys);
        if (c.tampered) {
            archive[archive.size() - 5] = static_cast<char>(archive[archive.size() - 5] ^ 0x20);
        }
        f.offer(archive, signature, static_cast<std::size_t>(archive.size()));
        // Automatic checks are switched on last, after the download setting and the one-second
        // interval are already in place.
        f.updater->setAutomaticallyDownloads(c.downloads);
        f.updater->setCheckInterval(std::chrono::seconds(1));
        f.updater->setAutomaticallyChecks(true);

        // With downloads off, or with a tampered download, the cycle ends after "found 1.3" with
        // no window; the archive is fetched once only when downloads are on, and the tampered case
        // ends with signatureInvalid.
        if (!c.downloads || c.tampered) {
            ASSERT_TRUE(typlark::test::waitUntil(typlark::test::runningEvents, [&] { return f.cycleDone; }));
            EXPECT_EQ(f.reports, std::vector<std::string>{"found 1.3"});
            EXPECT_EQ(f.windowShows, 0) << "nobody asked, nothing to install: no window";
            EXPECT_EQ(f.server.requestsFor("/Typlark-1.3.tar.xz"), c.downloads ? 1 : 0);
            if (c.tampered) {
                ASSERT_TRUE(f.finished);
                EXPECT_EQ(f.finished->code, UpdateCode::signatureInvalid);
            }
            EXPECT_EQ(read(f.installed / "typlark"), "old build");
            continue;
        }
        // With downloads on, the verified archive waits at "ready" in a shown window; nothing is
        // installed and the cycle stays open until onInstall.
        ASSERT_TRUE(typlark::test::waitUntil(typlark::test::runningEvents, [&] { return f.windowVisible; }))
            << "the ready update was never offered";
        EXPECT_EQ(f.driver.session().stage().kind, UpdateStage::Kind::ready);
        EXPECT_EQ(f.driver.session().offered(), "1.3");
        EXPECT_EQ(f.server.requestsFor("/Typlark-1.3.tar.xz"), 1);
        EXPECT_EQ(read(f.installed / "typlark"), "old build") << "installed before the person said so";
        EXPECT_FALSE(f.cycleDone);

        f.driver.session().onInstall();
        ASSERT_TRUE(typlark::test::waitUntil(typlark::test::runningEvents, [&] { return f.cycleDone; }));
        EXPECT_FALSE(f.finished) << f.finished->description;
        EXPECT_EQ(read(f.installed / "typlark"), "new build");
        EXPECT_EQ(f.relaunched.size(), 1u);
    }
}

TEST(FeedUpdater, SlowFeedNeverBlocksTheGuiThread)
{
    LiveFixture f;
    // The empty feed is answered only after 5 s, so the check below must return long before its
    // reply arrives.
    f.server.respond("/appcast.xml", answer("<rss><channel></channel></rss>", std::chrono::milliseconds(5000)));
    QElapsedTimer timer;
    timer.start();
    f.updater->checkForUpdateInformation();
    EXPECT_LT(timer.elapsed(), 500);
    // While the slow check is in flight, the updater reports that it cannot start another.
    EXPECT_FALSE(f.updater->canCheckForUpdates());
    // The event loop keeps turning while the server waits.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(50);
    ASSERT_TRUE(typlark::test::waitUntil(
        typlark::test::runningEvents, [&] { return f.cycleDone; }, std::chrono::seconds(15)));
    // More than 40 ticks at 50 ms apart means the loop kept running for over 2 s of the 5 s wait.
    EXPECT_GT(ticks, 40);
    EXPECT_EQ(f.reports, std::vector<std::string>{"none"});
    // An empty channel ends the cycle with the report "none" and the noUpdate code.
    EXPECT_EQ(f.finished->code, UpdateCode::noUpdate);
}

// Quit while the release notes are still on their way: stop() ends the
// transfer instead of waiting it out, drops what it would have reported and
// does not start again.
TEST(FeedUpdater, StopEndsTransfersUnderWayAndDropsTheirReports)
{
    LiveFixture f;
    const std::string feed = "<rss><channel><item><version>130</version><shortVersionString>1.3"
                             "</shortVersionString><releaseNotesLink>"
        + f.server.url("/notes.html") + "</releaseNotesLink><enclosure url=\"" + f.server.url("/Typlark-1.3.tar.xz")
        + "\" length=\"10\" edSignature=\"c2ln\"/></item></channel></rss>";
    f.server.respond("/appcast.xml", answer(feed));
    // The notes are held back for 60 s; the wait below lasts until their request has reached the
    // server, so stop() cuts a transfer that is still under way.
    f.server.respond("/notes.html", answer("<p>notes</p>", std::chrono::seconds(60)));
    f.updater->checkForUpdates();
    ASSERT_TRUE(typlark::test::waitUntil(typlark::test::runningEvents,
                                         [&] { return f.server.requestsFor("/notes.html") == 1; }));

    QElapsedTimer timer;
    timer.start();
    f.updater->stop();
    // Stopping must take far less than the 60 s the notes would take.
    EXPECT_LT(timer.elapsed(), 30'000) << "stop() waited for the slow release notes";
    // Events are processed once so any report queued before stop() would be delivered; the
    // notes-failed flag staying false shows it was dropped.
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.driver.session().notesFailed()) << "a report arrived after stop()";
    EXPECT_EQ(f.reports, std::vector<std::string>{"found 1.3"});

    EXPECT_FALSE(f.cycleDone);
    // After stop() the cycle never ended, and start() refuses to run the updater again.
    EXPECT_FALSE(f.updater->start());
}

} // namespace
