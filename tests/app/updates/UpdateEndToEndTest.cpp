// SPDX-License-Identifier: GPL-3.0-or-later
// The real executable on the test desktop: a copy installed in a temporary
// ~/Applications finds a newer signed build on a loopback feed, installs it
// from the update window and relaunches as the new build; a tampered archive
// ends in the failure texts and leaves the old copy working; the tray menu's
// update row, clicked or reached with the arrow keys, opens the update window.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <memory>

#include "ArchiveMaker.h"
#include "DesktopHarness.h"
#include "FeedServer.h"
#include "RunningTyplark.h"
#include "WaitUntil.h"
#include "platform/linux/X11GlobalShortcut.h"

using namespace typlark::app::updates::testing;

namespace {

using typlark::test::waitUntil;
using namespace std::chrono_literals;
using typlark::test::RunningTyplark;
using typlark::test::TyplarkStart;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(10'000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class UpdateEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = QString::fromStdString(typlark.home()) + "/Applications/Typlark";
        ASSERT_TRUE(QDir().mkpath(app));
        binary = readFile(QStringLiteral(TYPLARK_EXECUTABLE));
        ASSERT_FALSE(binary.isEmpty());
        writeCopy(app, "100");
        typlark.setExecutable((app + "/typlark").toStdString());
        typlark.setEnv("TYPLARK_UPDATE_TEST_FEED", server.url("/appcast.xml"));
        typlark.setEnv("TYPLARK_UPDATE_TEST_PUBLIC_KEY", keys.publicKey);
        log = QString::fromStdString(typlark.root()) + "/diagnostics/flight.jsonl";
    }
    void TearDown() override
    {
        // The relaunched copy is not our child: end whatever runs from the folder.
        QProcess::execute("pkill", {"-TERM", "-f", app + "/typlark"});
    }

    void writeCopy(const QString& folder, const char* build)
    {
        QFile exe(folder + "/typlark");
        ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
        exe.write(binary);
        exe.close();
        exe.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile bundle(folder + "/typlark.bundle");
        ASSERT_TRUE(bundle.open(QIODevice::WriteOnly));
        bundle.write("id=com.fernquist.typlark\nbuild=" + QByteArray(build) + "\n");
    }

    // Offers build 200 as version 2.0, signed unless `tamper` is set.
    void offer(bool tamper)
    {
        QByteArray archive = makeArchive(
            {{"Typlark", AE_IFDIR},
             {"Typlark/typlark", AE_IFREG, binary.toStdString(), "", 0755},
             {"Typlark/typlark.bundle", AE_IFREG, "id=com.fernquist.typlark\nbuild=200\n"}});
        const std::string signature = sign(archive, keys);
        if (tamper) {
            archive[archive.size() / 2] = static_cast<char>(archive[archive.size() / 2] ^ 0x40);
        }
        const std::string feed = "<rss><channel><item><version>200</version><shortVersionString>2.0"
                                 "</shortVersionString><enclosure url=\""
            + server.url("/Typlark-2.0.tar.xz") + "\" length=\"" + std::to_string(archive.size()) + "\" edSignature=\""
            + signature + "\"/></item></channel></rss>";
        server.respond("/appcast.xml", answer(feed));
        server.respond("/Typlark-2.0.tar.xz", answer(archive.toStdString()));
    }

    void start()
    {
        TyplarkStart how;
        how.readyWhen = {};
        typlark.start(how);
    }
    // A second copy asks the running one to install the update.
    void requestInstall()
    {
        ASSERT_TRUE(typlark.runAnother({}, {{"TYPLARK_OPEN", "install-update"}}).exitCode)
            << "the second copy did not end";
    }

    // The update window takes the person's Return: its default button.
    void pressReturnInUpdateWindow()
    {
        QString id;
        ASSERT_TRUE(waitUntil(
            [&] {
                id = run("xdotool", {"search", "--onlyvisible", "--name", "^Typlark Update$"}).section('\n', 0, 0);
                return !id.isEmpty();
            },
            30s, 50ms))
            << readFile(log).toStdString();
        run("xdotool", {"windowfocus", "--sync", id});
        run("xdotool", {"key", "--window", id, "Return"});
    }

    RunningTyplark typlark{TYPLARK_EXECUTABLE, "update-e2e", RunningTyplark::Library::dataHome};
    QString app;
    QString log;
    QByteArray binary;
    FeedServer server;
    KeyPair keys = makeKeys();
};

// The fields of `xdotool getwindowgeometry --shell` for a window.
QMap<QString, int> geometryOf(const QString& window)
{
    QMap<QString, int> at;
    for (const QString& line : run("xdotool", {"getwindowgeometry", "--shell", window}).split('\n')) {
        const auto parts = line.split('=');
        if (parts.size() == 2) {
            at[parts[0]] = parts[1].toInt();
        }
    }
    return at;
}

// Our menu, up on the screen: the window named Typlark taller than the
// tray mark (a popup holds the keyboard without the window manager giving
// it the focus). Empty while there is none.
QString menuWindow()
{
    for (const QString& window :
         run("xdotool", {"search", "--onlyvisible", "--class", "typlark"}).split('\n', Qt::SkipEmptyParts)) {
        if (run("xdotool", {"getwindowname", window}) == "Typlark" && geometryOf(window).value("HEIGHT") > 60) {
            return window;
        }
    }
    return {};
}

bool menuOpen()
{
    return !menuWindow().isEmpty();
}

bool updateWindowShown()
{
    return !run("xdotool", {"search", "--onlyvisible", "--name", "^Typlark Update$"}).isEmpty();
}

// Where a person sees the update row: the orange download symbol in the
// menu's symbol column, the lowest orange there (the header's mark above
// it is orange too). Screen coordinates, empty when not seen.
QString updateRowOnScreen()
{
    const QString id = menuWindow();
    if (id.isEmpty()) {
        return {};
    }
    const auto at = geometryOf(id);
    const int x = at.value("X", -1);
    const int y = at.value("Y", -1);
    // One column of pixels through the symbols, as text: "0,37: (250,70,22) …".
    const QString shot = QStringLiteral(TYPLARK_TEST_OUTPUT "/update-tray-menu.png");
    run("import", {"-window", id, shot});
    const QString pixels = run("convert", {shot, "-crop", "1x2000+21+0", "-depth", "8", "txt:-"});
    int lowest = -1;
    for (const QString& line : pixels.split('\n')) {
        const int colon = line.indexOf(':');
        const int open = line.indexOf('(');
        const int close = line.indexOf(')');
        if (colon < 0 || open < 0 || close < open) {
            continue;
        }
        const auto rgb = line.mid(open + 1, close - open - 1).split(',');
        if (rgb.size() < 3) {
            continue;
        }
        const int r = rgb[0].toInt();
        const int g = rgb[1].toInt();
        const int b = rgb[2].toInt();
        if (r > 200 && g < 120 && b < 80) {
            lowest = line.section(',', 1, 1).section(':', 0, 0).toInt();
        }
    }
    if (lowest < 0 || x < 0) {
        return {};
    }
    // A few pixels up from the symbol's lower edge: inside its row.
    return QString::number(x + 60) + " " + QString::number(y + lowest - 4);
}

TEST_F(UpdateEndToEnd, TheTrayMenusUpdateRowOpensTheUpdateWindowByClickAndByKeyboard)
{
    offer(false);
    start();
    ASSERT_TRUE(waitUntil([&] { return readFile(log).contains("update available: 2.0"); }, 30s, 50ms))
        << readFile(log).toStdString();
    QString mark;
    ASSERT_TRUE(waitUntil(
        [&] {
            mark = QString::fromStdString(typlark::test::trayMark());
            return !mark.isEmpty();
        },
        30s, 50ms));
    // One click on the mark; its rows take keys once the menu holds the keyboard.
    const auto openMenu = [&] {
        run("sh", {"-c", "xdotool mousemove " + mark + " click 1"});
        return waitUntil([] { return menuOpen() && typlark::platform::keyboardHeldByAnotherClient(nullptr); }, 20s,
                         50ms);
    };

    // The keyboard: the first Down lights the update row, Return acts.
    ASSERT_TRUE(openMenu());
    run("xdotool", {"key", "Down", "Return"});
    ASSERT_TRUE(waitUntil(updateWindowShown, 30s, 50ms)) << readFile(log).toStdString();
    EXPECT_FALSE(menuOpen());
    EXPECT_TRUE(readFile(log).contains("update install started"));
    ASSERT_TRUE(waitUntil([&] { return readFile(log).contains("update window: found"); }, 30s, 50ms))
        << readFile(log).toStdString();
    // Later (Escape in the window, once it has the keyboard): the window
    // goes and the updater is free again.
    ASSERT_TRUE(waitUntil(
        [] {
            return run("xdotool", {"getwindowfocus", "getwindowname"}) == "Typlark Update";
        },
        30s, 50ms))
        << run("xdotool", {"getwindowfocus", "getwindowname"}).toStdString();
    run("xdotool", {"key", "Escape"});
    ASSERT_TRUE(waitUntil([] { return !updateWindowShown(); }, 20s, 50ms));
    ASSERT_TRUE(waitUntil([&] { return readFile(log).contains("update choice: later"); }, 30s, 50ms))
        << readFile(log).toStdString();

    // The pointer: the row with the download symbol.
    ASSERT_TRUE(openMenu()) << readFile(log).toStdString();
    QString row;
    ASSERT_TRUE(waitUntil(
        [&] {
            row = updateRowOnScreen();
            return !row.isEmpty();
        },
        30s, 50ms))
        << "no update row in the menu";
    run("sh", {"-c", "xdotool mousemove " + row + " click 1"});
    ASSERT_TRUE(waitUntil(updateWindowShown, 30s, 50ms)) << readFile(log).toStdString();
    EXPECT_EQ(readFile(log).count("update install started"), 2);
}

TEST_F(UpdateEndToEnd, InstallsANewerSignedBuildAndRelaunches)
{
    offer(false);
    start();
    ASSERT_TRUE(waitUntil([&] { return readFile(log).contains("update available: 2.0"); }, 30s, 50ms))
        << readFile(log).toStdString();

    requestInstall();
    pressReturnInUpdateWindow();

    ASSERT_TRUE(waitUntil([&] { return readFile(log).contains("\"build\":\"200\""); }, 60s, 50ms))
        << readFile(log).toStdString();
    EXPECT_TRUE(waitUntil([&] { return typlark.exited(); }, 20s, 50ms)); // the old copy ended
    EXPECT_TRUE(readFile(app + "/typlark.bundle").contains("build=200"));
    EXPECT_TRUE(readFile(log).contains("update installed, relaunched true"));
}

TEST_F(UpdateEndToEnd, ATamperedArchiveIsRefusedAndTheOldCopyStillStarts)
{
    offer(true);
    // The refused archive is logged as an error: the one this test provokes.
    typlark.expectError("The update's signature does not match");
    start();
    ASSERT_TRUE(waitUntil([&] { return readFile(log).contains("update available: 2.0"); }, 30s, 50ms))
        << readFile(log).toStdString();
    requestInstall();
    pressReturnInUpdateWindow();

    ASSERT_TRUE(waitUntil([&] { return readFile(log).contains("update error: TyplarkUpdater 3001"); }, 30s, 50ms))
        << readFile(log).toStdString();
    EXPECT_TRUE(waitUntil([&] { return readFile(log).contains("update window: failed"); }, 30s, 50ms));
    EXPECT_TRUE(readFile(app + "/typlark.bundle").contains("build=100"));
    EXPECT_FALSE(typlark.exited());

    ASSERT_TRUE(typlark.quit());
    const int launchesBefore = readFile(log).count("\"kind\":\"launch\"");
    start();
    EXPECT_TRUE(waitUntil([&] { return readFile(log).count("\"kind\":\"launch\"") > launchesBefore; }, 30s, 50ms));
    EXPECT_TRUE(readFile(log).contains("\"build\":\"100\""));
}

} // namespace
