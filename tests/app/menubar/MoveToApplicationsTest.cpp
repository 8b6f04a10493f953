// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "QtPath.h"
#include "TempDir.h"
#include "app/windows/MoveToApplications.h"

using typlark::app::MoveToApplications;
using Location = MoveToApplications::Location;
using Kind = Location::Kind;

namespace {

// Creates the parent folders first, so nested paths such as the bundle's executable can be written
// into a fresh home. ASSERT_TRUE in a void helper returns only from the helper, so a failed open
// skips the write but the calling test keeps running.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// A file that cannot be opened reads as an empty array, so a missing file fails any comparison
// with non-empty expected content.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A home folder with a bundle in Downloads and an Applications folder.
struct Home {
    // Every path below is derived from this folder, so each Home starts from its own tree.
    typlark::test::TempDir dir;
    QString home() const { return typlark::test::qtPath(dir.path()); }
    QString apps() const { return home() + "/Applications"; }
    // The bundle sits two levels below Downloads, so detection has to treat a nested folder of
    // Downloads as Downloads.
    QString bundle() const { return home() + "/Downloads/sub/Typlark"; }
    QString trash() const { return home() + "/trash"; }
    // These record what the environment's callbacks were asked to do instead of doing it, and each
    // test inspects them after move().
    std::vector<QString> logged;
    std::vector<std::pair<QString, QString>> alerts;
    std::vector<QString> started;
    bool quit = false;

    // Lays out a build-120 bundle in Downloads (an executable plus a typlark.bundle holding id and
    // build) and creates the trash folder, without which the trash callback's rename would fail
    // with "no trash".
    Home()
    {
        writeFile(bundle() + "/typlark", "new build");
        writeFile(bundle() + "/typlark.bundle", "id=com.fernquist.typlark\nbuild=120\n");
        QDir().mkpath(trash());
    }

    // appID and build match the bundle file written by the constructor, so the copy in Downloads
    // is taken as build 120 of this app. files.rename is not set here, so later tests wrap
    // whatever Environment provides by default.
    MoveToApplications::Environment env()
    {
        MoveToApplications::Environment e;
        e.places.bundle = bundle();
        e.places.home = home();
        e.places.downloads = home() + "/Downloads";
        e.places.desktop = home() + "/Desktop";
        e.applicationsFolder = apps();
        e.appID = "com.fernquist.typlark";
        e.build = "120";
        e.pid = 42;
        // The trash is a plain folder here.
        e.files.trash = [this](const QString& path) -> MoveToApplications::FileOps::Outcome {
            const QString to = trash() + "/" + QFileInfo(path).fileName();
            if (!QDir().rename(path, to)) {
                return QString("no trash");
            }
            return {};
        };
        e.log = [this](const QString& l) { logged.push_back(l); };
        e.alert = [this](const QString& t, const QString& m) { alerts.emplace_back(t, m); };
        // Relaunch only records the executable and reports success, so move() goes on to call
        // quit.
        e.relaunch = [this](const QString& exe) {
            started.push_back(exe);
            return true;
        };
        e.quit = [this] { quit = true; };
        return e;
    }
};

} // namespace

// readOnlyVolumeOf reports /media/cd as the read-only volume for any path below it, which is what
// makes the disk-image case detectable. Each case gives a bundle path, the expected Kind, and the
// phrase locationWord should produce; the applications and developer kinds produce an empty
// phrase.
TEST(MoveToApplications, Detection)
{
    MoveToApplications::Places places;
    places.home = "/home/ada";
    places.downloads = "/home/ada/Downloads";
    places.desktop = "/home/ada/Desktop";
    places.readOnlyVolumeOf = [](const QString& p) -> std::optional<QString> {
        if (p.startsWith("/media/cd/")) {
            return QString("/media/cd");
        }
        return std::nullopt;
    };
    struct Case {
        QString bundle;
        Kind kind;
        QString word;
    };
    const Case cases[] = {
        {"/home/ada/Applications/Typlark", Kind::applications, ""},
        {"/usr/lib/typlark", Kind::applications, ""},
        {"/home/ada/src/build-release/src/app", Kind::developer, ""},
        {"/media/cd/Typlark", Kind::diskImage, "from the disk image"},
        {"/home/ada/Downloads/sub/Typlark", Kind::downloads, "from Downloads"},
        {"/home/ada/Typlark", Kind::folder, "from your home folder"},
        {"/home/ada/Desktop/Typlark", Kind::folder, "from the Desktop"},
        {"/home/ada/Tools 2/Typlark", Kind::folder, "from the \u201CTools 2\u201D folder"},
    };
    for (const auto& c : cases) {
        // Tags any failure inside this iteration with the bundle path being tested.
        SCOPED_TRACE(c.bundle.toStdString());
        places.bundle = c.bundle;
        const Location where = MoveToApplications::detect(places);
        EXPECT_EQ(where.kind, c.kind);
        EXPECT_EQ(MoveToApplications::locationWord(where, places), c.word);
    }
}

// With moveTest set, move() only raises one alert and creates nothing in Applications.
// photographed() turns a test name into a Location: "folder" yields a folder named "Typlark 1.0",
// while the capitalised "DiskImage" yields none.
TEST(MoveToApplications, SimulationOnlyPretends)
{
    Home h;
    auto env = h.env();
    env.moveTest = "diskimage";
    MoveToApplications::move(env);
    ASSERT_EQ(h.alerts.size(), 1u);
    EXPECT_EQ(h.alerts[0].first, "Nothing Was Moved");
    EXPECT_EQ(h.alerts[0].second,
              "TYPLARK_MOVE_TEST is set, so this build only pretends to be running from the disk image.");
    EXPECT_FALSE(QFileInfo::exists(h.apps() + "/Typlark"));
    EXPECT_EQ(MoveToApplications::locationWord(*MoveToApplications::photographed(QString("folder")), env.places),
              "from the \u201CTyplark 1.0\u201D folder");
    EXPECT_FALSE(MoveToApplications::photographed(QString("DiskImage")).has_value());
}

// With no Applications copy yet, the executable is copied, the Downloads bundle is trashed, the
// new executable is relaunched, quit is called, and no alert is raised.
TEST(MoveToApplications, FreshMoveFromDownloadsTrashesTheDownloadAndRelaunches)
{
    Home h;
    MoveToApplications::move(h.env());
    EXPECT_EQ(readFile(h.apps() + "/Typlark/typlark"), "new build");
    EXPECT_FALSE(QFileInfo::exists(h.bundle()));
    EXPECT_EQ(h.started, std::vector<QString>{h.apps() + "/Typlark/typlark"});
    EXPECT_TRUE(h.quit);
    EXPECT_TRUE(h.alerts.empty());
}

// The copy already in place is build 99, older than 120. The trash wrapper records, at the moment
// the set-aside ".Typlark-older-" entry is trashed, whether the new build is already readable at
// its final path.
TEST(MoveToApplications, OlderCopyGoesToTheTrashOnlyAfterTheNewOneIsInPlace)
{
    Home h;
    writeFile(h.apps() + "/Typlark/typlark", "old build");
    writeFile(h.apps() + "/Typlark/typlark.bundle", "id=com.fernquist.typlark\nbuild=99\n");
    auto env = h.env();
    bool newInPlaceWhenTrashed = false;
    const auto trash = env.files.trash;
    env.files.trash = [&](const QString& path) {
        if (QFileInfo(path).fileName().startsWith(".Typlark-older-")) {
            newInPlaceWhenTrashed = readFile(h.apps() + "/Typlark/typlark") == "new build";
        }
        return trash(path);
    };
    MoveToApplications::move(env);
    EXPECT_TRUE(newInPlaceWhenTrashed);
    EXPECT_EQ(readFile(h.apps() + "/Typlark/typlark"), "new build");
}

// In the first block, the installed bundle says build 1000, newer than 120, so nothing is copied
// and that path is relaunched even though no executable was written there. In the second block, a
// folder without a bundle file is left untouched, an alert is raised, and nothing is relaunched.
TEST(MoveToApplications, NewerCopyInPlaceIsUsedAndOtherThingsAreLeftAlone)
{
    {
        Home h;
        writeFile(h.apps() + "/Typlark/typlark.bundle", "id=com.fernquist.typlark\nbuild=1000\n");
        MoveToApplications::move(h.env());
        EXPECT_EQ(h.started, std::vector<QString>{h.apps() + "/Typlark/typlark"});
        EXPECT_FALSE(QFileInfo::exists(h.apps() + "/Typlark/typlark")); // nothing copied
    }
    {
        Home h;
        writeFile(h.apps() + "/Typlark/readme", "someone else's");
        MoveToApplications::move(h.env());
        ASSERT_EQ(h.alerts.size(), 1u);
        EXPECT_EQ(h.alerts[0].second,
                  "Something else named Typlark is already in Applications. Nothing was changed, "
                  "and Typlark is still running from Downloads.");
        EXPECT_EQ(readFile(h.apps() + "/Typlark/readme"), "someone else's");
        EXPECT_TRUE(h.started.empty());
    }
}

// In the first block only the staged ".Typlark-moving-" rename fails: the older copy must be back
// in place, the trash empty, and Applications must hold nothing but Typlark, with QDir::Hidden
// listing any dot-named leftovers. In the second block the restore rename also fails, so the alert
// may not claim that nothing changed.
TEST(MoveToApplications, AFailedPutInPlaceRestoresTheOlderCopyOrSaysWhatChanged)
{
    // The new copy cannot take its place: the older one comes back, and
    // only then may the alert say nothing was changed.
    {
        Home h;
        writeFile(h.apps() + "/Typlark/typlark", "old build");
        writeFile(h.apps() + "/Typlark/typlark.bundle", "id=com.fernquist.typlark\nbuild=99\n");
        auto env = h.env();
        // The original rename is copied out first; the wrapper delegates to this copy, since
        // calling env.files.rename through the capture would call the wrapper itself.
        const auto rename = env.files.rename;
        env.files.rename = [&](const QString& from, const QString& to) -> MoveToApplications::FileOps::Outcome {
            if (QFileInfo(from).fileName().startsWith(".Typlark-moving-")) {
                return QString("disk full");
            }
            return rename(from, to);
        };
        MoveToApplications::move(env);
        ASSERT_EQ(h.alerts.size(), 1u);
        EXPECT_EQ(h.alerts[0].second,
                  "The new copy could not be put in place (disk full). Nothing was changed, and "
                  "Typlark is still running from Downloads.");
        EXPECT_EQ(readFile(h.apps() + "/Typlark/typlark"), "old build");
        EXPECT_EQ(QDir(h.trash()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        EXPECT_EQ(QDir(h.apps()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                  QStringList{"Typlark"});
    }
    {
        Home h;
        writeFile(h.apps() + "/Typlark/typlark", "old build");
        writeFile(h.apps() + "/Typlark/typlark.bundle", "id=com.fernquist.typlark\nbuild=99\n");
        auto env = h.env();
        const auto rename = env.files.rename;
        env.files.rename = [&](const QString& from, const QString& to) -> MoveToApplications::FileOps::Outcome {
            const QString name = QFileInfo(from).fileName();
            if (name.startsWith(".Typlark-moving-") || name.startsWith(".Typlark-older-")) {
                return QString("disk full");
            }
            return rename(from, to);
        };
        MoveToApplications::move(env);
        ASSERT_EQ(h.alerts.size(), 1u);
        EXPECT_EQ(h.alerts[0].second.indexOf("Nothing was changed"), -1);
        EXPECT_NE(h.alerts[0].second.indexOf("could not be put back"), -1);
    }
}

// The relaunch script must poll the old process with kill -0 on TYPLARK_PID (signal 0 only tests
// that it exists) before exec'ing TYPLARK_APP, rather than waiting a fixed 0.6 s.
TEST(MoveToApplications, RelaunchWaitsForTheOldProcess)
{
    const QString script = MoveToApplications::relaunchScript();
    EXPECT_NE(script.indexOf("kill -0 \"$TYPLARK_PID\""), -1);
    EXPECT_NE(script.indexOf("exec \"$TYPLARK_APP\""), -1);
    EXPECT_EQ(script.indexOf("sleep 0.6"), -1);
}
