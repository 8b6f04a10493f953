// SPDX-License-Identifier: GPL-3.0-or-later
// The real executable on the test desktop: start-up on a fresh library, a
// second copy handing its request to the first over the session bus, and a
// clean quit on SIGTERM.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>

#include "DesktopHarness.h"
#include "RunningTyplark.h"
#include "TextFile.h"
#include "Umask.h"

namespace {

using typlark::test::waitUntil;
using namespace std::chrono_literals;
using typlark::test::readText;
using typlark::test::RunningTyplark;
using typlark::test::TyplarkStart;

class Shell : public ::testing::Test {
protected:
    // A copy on a library of its own, or in its default place, not yet
    // started.
    RunningTyplark& make(RunningTyplark::Library library = RunningTyplark::Library::ownRoot)
    {
        apps.push_back(std::make_unique<RunningTyplark>(TYPLARK_EXECUTABLE, "shell", library));
        apps.back()->setEnv("TYPLARK_SYNC_SELFTEST", std::nullopt);
        return *apps.back();
    }
    static void launch(RunningTyplark& app, const std::string& open = {})
    {
        TyplarkStart how;
        how.readyWhen = {};
        how.open = open;
        app.start(how);
    }
    static void quit(RunningTyplark& app)
    {
        const auto code = app.quit();
        ASSERT_TRUE(code) << "typlark did not end on SIGTERM";
        EXPECT_EQ(*code, 0) << app.errors();
    }
    static QString logOf(const RunningTyplark& app)
    {
        return QString::fromStdString(app.root() + "/diagnostics/flight.jsonl");
    }

    // The fake desktop portal, preferring dark, on the bus `env` names,
    // once it owns its name there.
    bool startDarkPortal(QProcess& portal)
    {
        const QString ready = QString::fromStdString(typlark::test::scratchDir("shell-portal") + "/portal.ready");
        portal.setProcessEnvironment(env);
        portal.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(TYPLARK_SUPPORT_SCRIPTS "/fake_portal.py"), QStringLiteral("1"), ready});
        return portal.waitForStarted(10'000) && waitUntil([&] { return QFile::exists(ready); }, 30s, 50ms);
    }

    // The first visible window titled exactly `title`; empty when none.
    static QString visibleWindow(const QString& title)
    {
        QProcess search;
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                      QStringLiteral("^") + title + "$"});
        search.waitForFinished(10'000);
        return QString::fromUtf8(search.readAllStandardOutput()).trimmed().split('\n').value(0);
    }

    // What the helpers the tests start (a portal, a display) run with.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    std::vector<std::unique_ptr<RunningTyplark>> apps;
};

TEST_F(Shell, StartsOnAFreshLibraryAndQuitsCleanlyOnSigterm)
{
    RunningTyplark& app = make();
    const QString root = QString::fromStdString(app.root());
    launch(app);
    const QString log = logOf(app);
    ASSERT_TRUE(waitUntil([&] { return readText(log).contains("\"loaded "); }, 30s, 50ms))
        << readText(log).toStdString();

    const QString text = readText(log);
    EXPECT_TRUE(text.contains("\"kind\":\"launch\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("seeded the sample library"));
    EXPECT_FALSE(QDir(root + "/groups").entryList({"*.json"}, QDir::Files).isEmpty());
    EXPECT_TRUE(QFile::exists(root + "/settings.json"));

    quit(app);
    const QStringList lines = readText(log).trimmed().split('\n');
    EXPECT_TRUE(lines.last().contains("Typlark quit")) << lines.last().toStdString();
    EXPECT_FALSE(QDir(root + "/groups").entryList({"*.json"}, QDir::Files).isEmpty());
}

// Everything under the folder (links not followed) that others than the
// user may read, as "path mode".
QStringList readableByOthers(const QString& root)
{
    QStringList found;
    const auto check = [&](const std::filesystem::path& path) {
        struct stat st { };
        if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && (st.st_mode & 077) != 0) {
            found << QStringLiteral("%1 %2").arg(QString::fromStdString(path.string())).arg(st.st_mode & 07777, 0, 8);
        }
    };
    check(root.toStdString());
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root.toStdString(), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        check(it->path());
    }
    return found;
}

// Under the usual umask (022) the library is the user's alone: what a start
// writes (groups, settings, flight log, diagnostics, the day's backup) and
// what an earlier version left readable by everyone.
TEST_F(Shell, TheLibraryIsTheUsersAloneUnderTheUsualUmask)
{
    std::optional<typlark::test::Umask> umask(std::in_place, 022);
    RunningTyplark& app = make();
    const QString root = QString::fromStdString(app.root());
    QDir().mkpath(root + "/groups");
    ::chmod(root.toUtf8().constData(), 0755);
    ::chmod((root + "/groups").toUtf8().constData(), 0755);
    {
        QFile settings(root + "/settings.json");
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"payload":{"hasSeenWelcome":true},"schemaVersion":1})");
    }
    ::chmod((root + "/settings.json").toUtf8().constData(), 0644);
    launch(app);
    umask.reset();
    const QString log = logOf(app);
    ASSERT_TRUE(waitUntil(
        [&] {
            return readText(log).contains("\"started: ")
                && !QDir(root + "/backups").entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
        },
        30s, 50ms))
        << readText(log).toStdString();
    EXPECT_EQ(readableByOthers(root), QStringList()) << readableByOthers(root).join('\n').toStdString();
    quit(app);
    EXPECT_EQ(readableByOthers(root), QStringList()) << readableByOthers(root).join('\n').toStdString();
}

TEST_F(Shell, ATerminalStartPrintsOnlyWarnings)
{
    RunningTyplark& app = make();
    app.setEnv("TYPLARK_VERBOSE", std::nullopt);
    launch(app);
    const QString log = logOf(app);
    ASSERT_TRUE(waitUntil([&] { return readText(log).contains("\"started: "); }, 30s, 50ms))
        << readText(log).toStdString();
    ASSERT_TRUE(app.quit());
    const QString said = QString::fromStdString(app.errors());
    EXPECT_FALSE(said.contains("start:")) << said.toStdString();
    EXPECT_LT(said.count('\n'), 5) << said.toStdString();
    // The steps are in the flight log instead.
    EXPECT_TRUE(readText(log).contains("first window"));
}

// The lightness (0 … 1) of one pixel of a window, from a screenshot.
double lightness(const QString& window, int x, int y)
{
    const std::vector<double> values = typlark::test::luminances(window.toStdString(), x, y, 1, 1);
    return values.empty() ? -1 : values.front();
}

TEST_F(Shell, TheDesktopsDarkPreferenceTurnsTheWindowsDark)
{
    // The stand-in portal and the application meet on a bus of their own:
    // on the desktop's, a sibling test's stand-in could hold the name.
    const typlark::test::PrivateSessionBus bus("shell-portal-bus");
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus.address()));

    QProcess portal;
    ASSERT_TRUE(startDarkPortal(portal));

    RunningTyplark& app = make();
    app.setEnv("DBUS_SESSION_BUS_ADDRESS", bus.address());
    launch(app);
    QString window;
    ASSERT_TRUE(waitUntil([&] { return !(window = visibleWindow(QStringLiteral("Welcome to Typlark"))).isEmpty(); },
                          30s, 50ms));
    // The page's ground, left of the content.
    ASSERT_TRUE(waitUntil([&] { return lightness(window, 6, 300) >= 0 && lightness(window, 6, 300) < 0.3; }, 30s, 50ms))
        << lightness(window, 6, 300);

    // The desktop goes back to no preference: the default light look.
    portal.write("0\n");
    portal.waitForBytesWritten(5000);
    EXPECT_TRUE(waitUntil([&] { return lightness(window, 6, 300) > 0.7; }, 30s, 50ms)) << lightness(window, 6, 300);
    quit(app);
    portal.closeWriteChannel();
    portal.waitForFinished(5000);
}

// Started while the desktop is already dark, the first window is dark
// throughout: its body and its menu bar, whose words read at 4.5:1.
TEST_F(Shell, StartedOnADarkDesktopTheFirstWindowIsDarkThroughout)
{
    const typlark::test::PrivateSessionBus bus("shell-dark-start-bus");
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus.address()));
    QProcess portal;
    ASSERT_TRUE(startDarkPortal(portal));

    RunningTyplark& app = make();
    app.setEnv("DBUS_SESSION_BUS_ADDRESS", bus.address());
    const QString root = QString::fromStdString(app.root());
    {
        QFile file(root + "/settings.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"schemaVersion": 1, "payload": {"hasSeenWelcome": true, "libraryPrefixMigrated": true}})");
    }
    launch(app, "permissions");
    QString window;
    ASSERT_TRUE(waitUntil([&] { return !(window = visibleWindow(QStringLiteral("Typlark Permissions"))).isEmpty(); },
                          30s, 50ms))
        << readText(root + "/diagnostics/flight.jsonl").toStdString();
    // The body, below the menu bar, and the menu bar's words on their ground.
    EXPECT_TRUE(waitUntil(
        [&] {
            const double body = lightness(window, 6, 200);
            return body >= 0 && body < 0.3;
        },
        30s, 50ms))
        << lightness(window, 6, 200);
    EXPECT_TRUE(waitUntil([&] { return lightness(window, 2, 2) >= 0 && lightness(window, 2, 2) < 0.3; }, 30s, 50ms))
        << "the menu bar's ground: " << lightness(window, 2, 2);
    // The menu bar's words on its ground.
    EXPECT_GE(typlark::test::inkContrast(window.toStdString(), 0, 0, 300, 20), 4.5);
    QProcess::execute(QStringLiteral("sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("import -window %1 %2")
                           .arg(window,
                                QStringLiteral(TYPLARK_TEST_OUTPUT "/started-dark-"
                                                                   "permissions.png"))});
    quit(app);
    portal.closeWriteChannel();
    portal.waitForFinished(5000);
}

TEST_F(Shell, WithoutATrayAWindowShowsAndASecondStartBringsTheEditor)
{
    // A display of our own, with no tray host on it.
    QProcess xvfb;
    QString display;
    // The server takes a free display itself and says which once it listens:
    // a number chosen here could be taken by a desktop started beside us.
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x800x24")});
    if (xvfb.waitForStarted(5000)
        && waitUntil([&] { return xvfb.canReadLine() || (xvfb.waitForReadyRead(100) && xvfb.canReadLine()); }, 30s,
                     50ms)) {
        bool ok = false;
        const int number = QString::fromUtf8(xvfb.readLine()).trimmed().toInt(&ok);
        if (ok) {
            display = QStringLiteral(":%1").arg(number);
        }
    }
    ASSERT_FALSE(display.isEmpty()) << "no display could be started";
    env.insert("DISPLAY", display);
    env.remove("XAUTHORITY");
    // What a command prints on that display.
    const auto output = [&](const QString& program, const QStringList& arguments) {
        QProcess command;
        command.setProcessEnvironment(env);
        command.start(program, arguments);
        command.waitForFinished(10'000);
        return QString::fromUtf8(command.readAllStandardOutput()).trimmed();
    };
    // A window manager, as users have: it decides which window is in front.
    QProcess openbox;
    openbox.setProcessEnvironment(env);
    openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(openbox.waitForStarted(10'000));
    ASSERT_TRUE(waitUntil(
        [&] {
            return output(QStringLiteral("xprop"),
                          {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains(QStringLiteral("window id"));
        },
        30s, 50ms))
        << "openbox did not start on " << display.toStdString()
        << (xvfb.state() == QProcess::Running ? "" : " (that X server has ended)") << ": "
        << openbox.readAllStandardError().toStdString();

    // Someone who has seen the welcome: the editor is the window to show.
    RunningTyplark& app = make(RunningTyplark::Library::dataHome);
    app.setEnv("DISPLAY", display.toStdString());
    app.setEnv("XAUTHORITY", std::nullopt);
    const QString root = QString::fromStdString(app.root());
    {
        QFile file(root + "/settings.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"schemaVersion": 1, "payload": {"hasSeenWelcome": true, "libraryPrefixMigrated": true}})");
    }
    launch(app);
    const QString log = logOf(app);
    // The editor in front: the window manager's active window, on top of
    // the stack. When it first was, by the clock the flight log keeps.
    const auto editorInFront = [&] {
        if (output(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")})
            != QLatin1String("Typlark")) {
            return false;
        }
        const QString active = output(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
        const QString stacking = output(QStringLiteral("xprop"),
                                        {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
        bool ok = false;
        const qulonglong top = stacking.split(QLatin1Char(' ')).last().toULongLong(&ok, 16);
        return ok && QString::number(top) == active;
    };
    ASSERT_TRUE(waitUntil(editorInFront, 60s, 50ms)) << readText(log).toStdString();
    const auto visible = [&](const QString& title) {
        QProcess search;
        QProcessEnvironment searchEnv = env;
        search.setProcessEnvironment(searchEnv);
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                      QStringLiteral("^") + title + "$"});
        search.waitForFinished(10'000);
        return !search.readAllStandardOutput().trimmed().isEmpty();
    };
    ASSERT_TRUE(waitUntil([&] { return readText(log).contains("no tray on this desktop"); }, 60s, 50ms))
        << readText(log).toStdString();
    ASSERT_TRUE(waitUntil([&] { return visible(QStringLiteral("Typlark")); }, 30s, 50ms))
        << readText(log).toStdString();
    // Shown because no tray came: the decision is logged first. How soon it
    // comes is the status item's own test, on a hand-driven clock; a wall
    // clock here would measure the machine's load.
    const auto at = [&](const char* words) { return readText(log).indexOf(QString::fromLatin1(words)); };
    ASSERT_TRUE(waitUntil([&] { return at("editor window shown") >= 0; }, 30s, 50ms)) << readText(log).toStdString();
    EXPECT_LT(at("no tray on this desktop"), at("editor window shown")) << readText(log).toStdString();
    // Nothing else came in front of it meanwhile.
    EXPECT_TRUE(editorInFront());

    // Started again from the launcher: the editor comes forward.
    const int shown = static_cast<int>(readText(log).count("editor window shown"));
    const auto again = app.runAnother({});
    ASSERT_TRUE(again.exitCode) << "the second start did not end";
    EXPECT_EQ(*again.exitCode, 0) << again.errors;
    EXPECT_TRUE(waitUntil([&] { return readText(log).count("editor window shown") > shown; }, 30s, 50ms))
        << readText(log).toStdString();
    EXPECT_TRUE(waitUntil([&] { return visible(QStringLiteral("Typlark")); }, 30s, 50ms));
    quit(app);
    openbox.terminate();
    openbox.waitForFinished(5000);
    xvfb.terminate();
    xvfb.waitForFinished(5000);
}

TEST_F(Shell, ASecondCopyHandsItsRequestToTheRunningOne)
{
    RunningTyplark& first = make(RunningTyplark::Library::dataHome);
    launch(first);
    const QString log = logOf(first);
    // The bus name is claimed before the library loads.
    ASSERT_TRUE(waitUntil([&] { return readText(log).contains("\"loaded "); }, 30s, 50ms))
        << readText(log).toStdString();

    const auto copy = first.runAnother({}, {{"TYPLARK_OPEN", "editor"}});
    ASSERT_TRUE(copy.exitCode) << "the second copy did not end";
    EXPECT_EQ(*copy.exitCode, 0);
    // Same build: nothing is written.
    EXPECT_TRUE(copy.errors.empty()) << copy.errors;
    EXPECT_TRUE(waitUntil([&] { return readText(log).contains("editor window shown"); }, 30s, 50ms));

    // A link reaches the running copy the same way; a link never starts the bench.
    const auto link = first.runAnother({"typlark://log"});
    ASSERT_TRUE(link.exitCode) << "the copy with a link did not end";
    EXPECT_EQ(*link.exitCode, 0);
    ASSERT_TRUE(first.runAnother({"typlark://bench"}).exitCode) << "the copy with a link did not end";
    EXPECT_TRUE(waitUntil([&] { return readText(log).contains("refused from a link: bench"); }, 30s, 50ms));
    EXPECT_TRUE(readText(log).contains("expansion log shown"));
    EXPECT_EQ(readText(log).count(" launched\""), 1) << "the copies never started";

    quit(first);
    EXPECT_TRUE(readText(log).trimmed().split('\n').last().contains("Typlark quit"));
}

TEST_F(Shell, AnUnreadableSettingsFileIsLeftAsItIs)
{
    // Not redirected, from a build folder: the start-up's login-item default
    // applies, and it must not write the settings it could not read.
    RunningTyplark& app = make(RunningTyplark::Library::dataHome);
    app.expectError("could not read settings.json");
    const QString root = QString::fromStdString(app.root());
    ASSERT_TRUE(QDir().mkpath(root + "/groups"));
    const QByteArray typo = R"({"schemaVersion": 1, "payload": {"globalPrefix": ";",}})";
    {
        QFile file(root + "/settings.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(typo);
    }
    launch(app);
    const QString log = logOf(app);
    ASSERT_TRUE(waitUntil([&] { return readText(log).contains("\"loaded "); }, 30s, 50ms))
        << readText(log).toStdString();
    EXPECT_TRUE(readText(log).contains("could not read settings.json")) << readText(log).toStdString();
    // Saves are debounced: the file must outlast every start-up step and
    // the save that would follow them.
    QDeadlineTimer settled(10'000);
    while (!settled.hasExpired()) {
        QFile file(root + "/settings.json");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ASSERT_EQ(file.readAll(), typo);
        QThread::msleep(250);
    }
    quit(app);
    QFile file(root + "/settings.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), typo) << "quitting writes nothing either";
}

TEST_F(Shell, ASecondCopyOnTheSameLibraryFolderRefusesToRun)
{
    RunningTyplark& first = make();
    const QString root = QString::fromStdString(first.root());
    launch(first);
    const QString log = logOf(first);
    ASSERT_TRUE(waitUntil([&] { return readText(log).contains("\"loaded "); }, 30s, 50ms));
    const QString linked = QString::fromStdString(first.home() + "/linked");
    ASSERT_TRUE(QFile::link(root, linked));

    for (const QString& spelling : {root + "/", linked, root + "/groups/.."}) {
        SCOPED_TRACE(spelling.toStdString());
        const auto second = first.runAnother({}, {{"TYPLARK_STORE_ROOT", spelling.toStdString()}});
        ASSERT_TRUE(second.exitCode) << "the second copy did not end";
        EXPECT_EQ(*second.exitCode, 1);
        const QString said = QString::fromStdString(second.errors);
        EXPECT_TRUE(said.contains("is in use by another Typlark (process " + QString::number(first.pid()) + ")"))
            << said.toStdString();
    }
    EXPECT_EQ(readText(log).count(" launched\""), 1) << "the copies never started";
    quit(first);
}

TEST_F(Shell, ARedirectedLibraryRunsBesideTheRunningCopy)
{
    RunningTyplark& first = make(RunningTyplark::Library::dataHome);
    launch(first);
    const QString log = logOf(first);
    ASSERT_TRUE(waitUntil([&] { return readText(log).contains("\"loaded "); }, 30s, 50ms));

    // The same home, another library.
    RunningTyplark& beside = make();
    beside.setEnv("HOME", first.home());
    beside.setEnv("XDG_DATA_HOME", first.dataHome());
    beside.setEnv("XDG_CONFIG_HOME", first.configHome());
    launch(beside, "log");
    const QString otherLog = logOf(beside);
    EXPECT_TRUE(waitUntil([&] { return readText(otherLog).contains("expansion log shown"); }, 30s, 50ms));
    EXPECT_FALSE(beside.exited());
    EXPECT_FALSE(readText(log).contains("expansion log shown"));

    quit(beside);
    quit(first);
}

} // namespace
