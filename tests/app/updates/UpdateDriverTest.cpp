// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>

#include "QtPath.h"
#include "TempDir.h"
#include "UpdateFixture.h"

using namespace typlark::app::updates;
using namespace typlark::app::updates::testing;
using Kind = UpdateStage::Kind;

namespace {

bool has(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The internal version is always 130; only the display version changes with the argument.
UpdateItem item(std::string version = "1.3")
{
    UpdateItem i;
    i.version = "130";
    i.displayVersion = std::move(version);
    i.archiveURL = "https://example.invalid/Typlark.tar.xz";
    return i;
}

TEST(UpdateSession, FractionIsCappedAndIndeterminateWithoutASize)
{
    UpdateSession s("1.2");
    // While downloading without an expected size there is no fraction, which is the indeterminate
    // case.
    s.setStage({Kind::downloading, {}});
    EXPECT_FALSE(s.fraction());
    s.setExpected(100);
    // 250 received of 100 expected would be 2.5, but the fraction is capped at 1.0.
    s.setReceived(250);
    EXPECT_EQ(s.fraction(), 1.0);
    s.setStage({Kind::extracting, {}});
    EXPECT_FALSE(s.fraction()); // extraction still 0
    s.setExtraction(0.4);
    EXPECT_EQ(s.fraction(), 0.4);
    // Stages without progress give no fraction.
    s.setStage({Kind::found, {}});
    EXPECT_FALSE(s.fraction());
}

TEST(UpdateSession, RequestCloseCallsTheStagesAction)
{
    // What closing the window does in each stage: found and ready defer with later, checking and
    // downloading cancel, extracting and installing call nothing, and the final stages close.
    const std::pair<UpdateStage, std::string> cases[] = {
        {{Kind::found, {}}, "later"},        {{Kind::ready, {}}, "later"},        {{Kind::checking, {}}, "cancel"},
        {{Kind::downloading, {}}, "cancel"}, {{Kind::extracting, {}}, ""},        {{Kind::installing, {}}, ""},
        {{Kind::upToDate, {}}, "close"},     {UpdateStage::failed("x"), "close"},
    };
    for (const auto& [stage, expected] : cases) {
        UpdateSession s("1");
        std::string called;
        s.onLater = [&] { called = "later"; };
        s.onCancel = [&] { called = "cancel"; };
        s.onClose = [&] { called = "close"; };
        s.setStage(stage);
        s.requestClose();
        EXPECT_EQ(called, expected) << stageName(stage);
    }
}

TEST(UpdateSession, SameValueNotifiesNobody)
{
    UpdateSession s("1");
    int changes = 0;
    QObject::connect(&s, &UpdateSession::changed, [&] { ++changes; });
    s.setStage(UpdateStage::failed("a"));
    s.setStage(UpdateStage::failed("a"));
    EXPECT_EQ(changes, 1);
    s.setStage(UpdateStage::failed("b"));
    EXPECT_EQ(changes, 2);
    // Offered is still empty, so setting it to empty notifies nobody.
    s.setOffered("");
    EXPECT_EQ(changes, 2);
}

TEST(UpdateDriver, QuietFindIsDeclinedAndRecorded)
{
    UpdateFixture f;
    UpdateDriver driver(f.driverContext());
    std::optional<UpdateChoice> reply;
    // No person asked for this check, so the driver answers dismiss at once, never shows the
    // window and only logs the find.
    driver.showUpdateFound(item(), UpdateState{UpdateState::Stage::notDownloaded, false},
                           [&](UpdateChoice c) { reply = c; });
    EXPECT_EQ(reply, UpdateChoice::dismiss);
    EXPECT_EQ(f.windowShows, 0);
    EXPECT_TRUE(has(f.messages(), "update found quietly: 1.3"));
}

TEST(UpdateDriver, PersonStartedCheckRunsThroughEveryStage)
{
    UpdateFixture f;
    UpdateDriver driver(f.driverContext());
    bool cancelled = false;
    // A person asked, so the window opens on checking, and personAsked shapes the stages that
    // follow.
    driver.showUserInitiatedCheck([&] { cancelled = true; });
    EXPECT_EQ(driver.session().stage().kind, Kind::checking);
    EXPECT_TRUE(driver.personAsked());

    std::optional<UpdateChoice> reply;
    auto found = item("v1.3");
    found.releaseNotesURL = "https://example.invalid/notes.html";
    found.fullReleaseNotesURL = "https://example.invalid/full.html";
    found.critical = true;
    driver.showUpdateFound(found, {UpdateState::Stage::notDownloaded, true}, [&](UpdateChoice c) { reply = c; });
    EXPECT_EQ(driver.session().stage().kind, Kind::found);
    // The full notes' address is preferred over releaseNotesURL.
    EXPECT_EQ(driver.session().notesURL(), QStringLiteral("https://example.invalid/full.html"));
    EXPECT_TRUE(driver.session().critical());

    // Install answers the pending reply and moves the stage straight to downloading.
    driver.session().onInstall();
    EXPECT_EQ(reply, UpdateChoice::install);
    EXPECT_EQ(driver.session().stage().kind, Kind::downloading);

    driver.showDownloadStarted([] {});
    driver.showDownloadExpectedLength(1000);
    // Received amounts add up: 400 + 600 = 1000 of 1000 expected gives 1.0, and the log later
    // reports 1000 bytes.
    driver.showDownloadReceived(400);
    driver.showDownloadReceived(600);
    EXPECT_EQ(driver.session().fraction(), 1.0);
    driver.showExtractionStarted();
    EXPECT_EQ(driver.session().stage().kind, Kind::extracting);

    // Install was already chosen: ready-to-install installs at once.
    std::optional<UpdateChoice> ready;
    driver.showReadyToInstall([&](UpdateChoice c) { ready = c; });
    EXPECT_EQ(ready, UpdateChoice::install);
    EXPECT_EQ(driver.session().stage().kind, Kind::installing);
    driver.showInstalling(false, [] {});
    bool acknowledged = false;
    // The relaunch is acknowledged at once, the window is hidden, and the check's cancel callback
    // never ran.
    driver.showInstalledAndRelaunched(true, [&] { acknowledged = true; });
    EXPECT_TRUE(acknowledged);
    EXPECT_FALSE(f.windowVisible);
    EXPECT_FALSE(cancelled);

    // Each step leaves its line in the flight log, with the display version as it was given.
    const auto log = f.messages();
    for (const char* line :
         {"update window: checking", "update window: found", "update choice: install", "update downloaded: 1000 bytes",
          "update installing: v1.3, terminated false", "update installed, relaunched true"}) {
        EXPECT_TRUE(has(log, line)) << line;
    }
}

TEST(UpdateDriver, FinalResultsWaitOnlyForAPerson)
{
    UpdateFixture f;
    UpdateDriver driver(f.driverContext());
    bool acknowledged = false;
    // Without a person's check, the result needs nobody to read it.
    driver.showUpdateNotFound({}, [&] { acknowledged = true; });
    EXPECT_TRUE(acknowledged); // nobody asked: acknowledged at once

    driver.showUserInitiatedCheck([] {});
    acknowledged = false;
    // After a person's check, the reply waits until the window is closed in the upToDate stage.
    driver.showUpdateNotFound({}, [&] { acknowledged = true; });
    EXPECT_FALSE(acknowledged);
    EXPECT_EQ(driver.session().stage().kind, Kind::upToDate);
    driver.session().requestClose();
    EXPECT_TRUE(acknowledged);
    EXPECT_FALSE(f.windowVisible);
}

TEST(UpdateDriver, ErrorsBecomeSentences)
{
    // Some codes get a sentence of the driver's own; for 1001, 1004 and codes from another domain,
    // the error's own text passes through.
    EXPECT_NE(UpdateDriver::explain({updaterErrorDomain, 3001, "x"}).find("signature check"), std::string::npos);
    EXPECT_EQ(UpdateDriver::explain({updaterErrorDomain, 1001, "own words"}), "own words");
    EXPECT_EQ(UpdateDriver::explain({updaterErrorDomain, 1004, "cancelled words"}), "cancelled words");
    EXPECT_EQ(UpdateDriver::explain({"OtherDomain", 1000, "other"}), "other");
    EXPECT_NE(UpdateDriver::explain({updaterErrorDomain, 4012, ""}).find("~/Applications"), std::string::npos);

    UpdateFixture f;
    UpdateDriver driver(f.driverContext());
    int retries = 0;
    driver.retry = [&] { ++retries; };
    driver.showUserInitiatedCheck([] {});
    bool acknowledged = false;
    // A failure after a person's check shows the failed stage. Retry then acknowledges the error
    // and calls driver.retry once.
    driver.showUpdaterError({updaterErrorDomain, 2001, ""}, [&] { acknowledged = true; });
    EXPECT_EQ(driver.session().stage().kind, Kind::failed);
    driver.session().onRetry();
    EXPECT_TRUE(acknowledged);
    EXPECT_EQ(retries, 1);
    // The log line names the error's domain and its code.
    EXPECT_TRUE(has(f.messages(), "update error: TyplarkUpdater 2001"));
}

TEST(UpdateDriver, LaterWithNoPendingReplyStillCloses)
{
    UpdateFixture f;
    UpdateDriver driver(f.driverContext());
    // A preview shows the window with no update in progress. The check below wires the real
    // actions back, and Later then closes the window even though no reply is pending.
    driver.preview("found", std::nullopt);
    EXPECT_TRUE(f.windowVisible);
    driver.showUserInitiatedCheck([] {}); // a real update gets the wired actions back
    driver.session().onLater();
    EXPECT_FALSE(f.windowVisible);
    EXPECT_TRUE(has(f.messages(), "update choice: later"));
}

TEST(UpdateDriver, PreviewFillsSampleValues)
{
    UpdateFixture f;
    UpdateDriver driver(f.driverContext());
    driver.preview("downloading", std::nullopt);
    // A downloading preview fills in sample byte counts and an offered version, so the window has
    // something to draw.
    EXPECT_EQ(driver.session().received(), 4'870'000u);
    EXPECT_EQ(driver.session().expected(), 7'900'000u);
    EXPECT_EQ(driver.session().offered(), "1.2");
    driver.preview("update", std::nullopt);
    EXPECT_EQ(driver.session().stage().kind, Kind::found);

    const typlark::test::TempDir dir;
    // The offered version comes from the notes file's name, so Typlark-2.0.html gives 2.0, and the
    // file's bytes become the notes shown.
    const QString notes = typlark::test::qtPath(dir / "Typlark-2.0.html");
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<h1>New</h1>");
    file.close();
    driver.preview("ready", notes);
    EXPECT_EQ(driver.session().offered(), "2.0");
    EXPECT_EQ(driver.session().notesData(), QByteArray("<h1>New</h1>"));
    // A preview sends nothing to the updater: Install only moves the stage.
    driver.session().onInstall();
    EXPECT_EQ(driver.session().stage().kind, Kind::downloading);
}

} // namespace
