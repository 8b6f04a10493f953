// SPDX-License-Identifier: GPL-3.0-or-later
// The real typlark on the test desktop with a fresh home: the first start
// maps the welcome window, the step survives a restart, and once the window
// was closed the next start opens no welcome.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <memory>

#include "RunningTyplark.h"
#include "TextFile.h"

namespace {

using typlark::test::waitUntil;
using namespace std::chrono_literals;
using typlark::test::readText;
using typlark::test::RunningTyplark;
using typlark::test::TyplarkStart;

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(15'000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The id of the mapped window with that exact title, empty when none.
QString windowNamed(const QString& title)
{
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QStringLiteral("^") + title + QStringLiteral("$")})
        .split('\n')
        .value(0);
}

// Asks the accessibility bus about Typlark's windows (press.py).
int atspi(const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"),
                  QStringList{QStringLiteral(TYPLARK_PRESS_SCRIPT), QStringLiteral("Typlark")} + arguments);
    if (!process.waitForFinished(20'000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output) {
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    return process.exitCode();
}

bool pressed(const QString& name, int index = 0)
{
    return atspi({name, QString::number(index)}) == 0;
}

bool showing(const QString& name)
{
    return atspi({QStringLiteral("--has"), name}) == 0;
}

void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(text);
    }
}

QString groupFiles(const QString& root)
{
    QString all;
    for (const QString& name : QDir(root + "/groups").entryList({"*.json"}, QDir::Files)) {
        all += readText(root + "/groups/" + name);
    }
    return all;
}

class WelcomeEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { app.setEnv("TYPLARK_MOVE_TEST", std::nullopt); }

    void launch()
    {
        TyplarkStart how;
        how.readyWhen = {};
        app.start(how);
    }
    // A second copy that hands its open words to the running one.
    void request(const QString& words)
    {
        const auto copy = app.runAnother({}, {{"TYPLARK_OPEN", words.toStdString()}});
        ASSERT_TRUE(copy.exitCode) << "the second copy did not end";
        EXPECT_EQ(*copy.exitCode, 0) << copy.errors;
    }
    void quit()
    {
        const auto code = app.quit();
        ASSERT_TRUE(code) << "typlark did not end on SIGTERM";
        EXPECT_EQ(*code, 0) << app.errors();
    }
    void press(const QString& window, const QString& key)
    {
        run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
    }
    QString settings() const { return readText(root + "/settings.json"); }
    QString path(const std::string& name) const { return QString::fromStdString(app.home() + "/" + name); }

    RunningTyplark app{TYPLARK_EXECUTABLE, "welcome-e2e", RunningTyplark::Library::dataHome};
    const QString root = QString::fromStdString(app.root());
    const QString log = root + "/diagnostics/flight.jsonl";
};

TEST_F(WelcomeEndToEnd, FirstRunWelcomesAndTheStepAndTheSeenFlagLast)
{
    launch();
    QString window;
    ASSERT_TRUE(waitUntil([&] { return !(window = windowNamed("Welcome to Typlark")).isEmpty(); }, 30s, 50ms))
        << readText(log).toStdString();
    EXPECT_TRUE(readText(log).contains("seeded the sample library"));
    EXPECT_TRUE(readText(log).contains("welcome window shown"));

    // The samples step, by its open word; the step is saved.
    request("welcome:samples");
    ASSERT_TRUE(waitUntil([&] { return settings().contains("\"welcomeStep\": 3"); }, 30s, 50ms))
        << settings().toStdString();
    quit();

    // Started again it reopens there: Continue (Return) moves on to the last step.
    launch();
    ASSERT_TRUE(waitUntil([&] { return readText(log).count("welcome window shown") >= 3; }, 30s, 50ms));
    ASSERT_TRUE(waitUntil([&] { return !(window = windowNamed("Welcome to Typlark")).isEmpty(); }, 30s, 50ms));
    press(window, "Return");
    ASSERT_TRUE(waitUntil([&] { return settings().contains("\"welcomeStep\": 4"); }, 30s, 50ms))
        << settings().toStdString();

    // Escape closes it and marks it seen.
    press(window, "Escape");
    ASSERT_TRUE(waitUntil([&] { return settings().contains("\"hasSeenWelcome\": true"); }, 30s, 50ms))
        << settings().toStdString();
    EXPECT_TRUE(readText(log).contains("welcome window seen"));
    quit();

    // The next start opens no welcome: by the time a forwarded request is
    // answered, the start-up has passed its first window.
    const int shown = static_cast<int>(readText(log).count("welcome window shown"));
    launch();
    ASSERT_TRUE(waitUntil([&] { return readText(log).count(" launched\"") >= 3; }, 30s, 50ms));
    request("editor");
    ASSERT_TRUE(waitUntil([&] { return readText(log).count("editor window shown") >= 1; }, 30s, 50ms));
    EXPECT_EQ(readText(log).count("welcome window shown"), shown);
    EXPECT_TRUE(windowNamed("Welcome to Typlark").isEmpty());
    quit();
}

TEST_F(WelcomeEndToEnd, ThroughTheStepsLikeAUser)
{
    // The test desktop's text editor, the default for text/plain here.
    const QString scratch = path("scratch.txt");
    app.setEnv("TYPLARK_SCRATCH_OUTPUT", scratch.toStdString());
    app.setEnv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    writeText(path("data") + "/applications/typlark-scratch-editor.desktop",
              "[Desktop Entry]\nType=Application\nName=Scratch Editor\nExec=/usr/bin/python3 " TYPLARK_SUPPORT_SCRIPTS
              "/targets/gtk_text_editor.py %f\nMimeType=text/plain;\nTerminal=false\n");
    writeText(path("config") + "/mimeapps.list", "[Default Applications]\ntext/plain=typlark-scratch-editor.desktop\n");
    // Someone coming from Espanso, with a match file of their own.
    writeText(path("config") + "/espanso/match/base.yml",
              "matches:\n  - trigger: \":welcomehi\"\n    replace: \"Hello from Espanso\"\n");

    launch();
    QString window;
    ASSERT_TRUE(waitUntil([&] { return !(window = windowNamed("Welcome to Typlark")).isEmpty(); }, 30s, 50ms))
        << readText(log).toStdString();
    ASSERT_TRUE(waitUntil([&] { return readText(log).contains("keystroke tap created"); }, 30s, 50ms))
        << readText(log).toStdString();

    // Try It: the "sig" example, then Tab, in Typlark's own field.
    request("welcome:tryit");
    ASSERT_TRUE(waitUntil([&] { return showing(";sig"); }, 30s, 50ms));
    run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    ASSERT_TRUE(pressed(";sig"));
    QString field;
    const auto fieldComesTo = [&](const auto& holds) {
        return waitUntil(
            [&] {
                atspi({QStringLiteral("--text"), QStringLiteral("Try it here")}, &field);
                return holds(field);
            },
            30s, 50ms);
    };
    ASSERT_TRUE(fieldComesTo([](const QString& text) { return text.endsWith(";sig"); })) << field.toStdString();
    run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Tab")});
    ASSERT_TRUE(fieldComesTo([](const QString& text) { return text.startsWith("Best,"); })) << field.toStdString();

    // The same in the desktop's text editor, when the permissions are there.
    if (showing(QStringLiteral("Try It in a Text Editor"))) {
        ASSERT_TRUE(pressed(QStringLiteral("Try It in a Text Editor")));
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(scratch + ".opened"); }, 30s, 50ms));
        EXPECT_TRUE(readText(scratch + ".opened").endsWith("/Try Typlark.txt"));
        EXPECT_TRUE(readText(log).contains("welcome: opened a text editor to try an expansion"));
        QString page;
        ASSERT_TRUE(waitUntil([&] { return !(page = windowNamed("Try Typlark.txt")).isEmpty(); }, 30s, 50ms));
        // Named before it is mapped, on a loaded machine: focused again
        // until its view has the focus.
        ASSERT_TRUE(waitUntil(
            [&] {
                if (QFile::exists(scratch + ".focus")) {
                    return true;
                }
                run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), page});
                return QFile::exists(scratch + ".focus");
            },
            30s, 50ms));
        run(QStringLiteral("xdotool"),
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral(";sig")});
        ASSERT_TRUE(waitUntil([&] { return readText(scratch) == ";sig"; }, 30s, 50ms))
            << readText(scratch).toStdString();
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Tab")});
        EXPECT_TRUE(waitUntil([&] { return readText(scratch).startsWith("Best,"); }, 30s, 50ms))
            << readText(scratch).toStdString() << readText(log).toStdString();
    } else {
        ADD_FAILURE() << "the worked note offers no text editor; the permissions on this desktop:\n"
                      << readText(log).toStdString();
    }

    // Samples: Delete on the first row (sig) and Undo.
    request("welcome:samples");
    ASSERT_TRUE(waitUntil([&] { return showing(QStringLiteral("Keep or Delete the Samples")); }, 30s, 50ms));
    ASSERT_TRUE(groupFiles(root).contains("\"abbreviation\": \"sig\""));
    ASSERT_TRUE(pressed(QStringLiteral("Delete")));
    ASSERT_TRUE(waitUntil([&] { return !groupFiles(root).contains("\"abbreviation\": \"sig\""); }, 30s, 50ms));
    ASSERT_TRUE(waitUntil([&] { return pressed(QStringLiteral("Undo")); }, 30s, 50ms));
    ASSERT_TRUE(waitUntil([&] { return groupFiles(root).contains("\"abbreviation\": \"sig\""); }, 30s, 50ms));

    // The Espanso row opens the import sheet, which takes their snippets.
    ASSERT_TRUE(waitUntil([&] { return showing(QStringLiteral("Coming from Espanso?")); }, 30s, 50ms));
    ASSERT_TRUE(pressed(QStringLiteral("Import Your Snippets")));
    ASSERT_TRUE(waitUntil([&] { return readText(log).contains("import sheet shown"); }, 30s, 50ms))
        << readText(log).toStdString();
    const QStringList sheet{QStringLiteral("--within"), QStringLiteral("Import Snippets")};
    ASSERT_TRUE(waitUntil([&] { return atspi(sheet + QStringList{QStringLiteral("Preview")}) == 0; }, 30s, 50ms));
    ASSERT_TRUE(waitUntil([&] { return atspi(sheet + QStringList{QStringLiteral("Import *")}) == 0; }, 30s, 50ms));
    ASSERT_TRUE(waitUntil([&] { return readText(log).contains("imported Espanso: "); }, 30s, 50ms))
        << readText(log).toStdString();
    EXPECT_TRUE(groupFiles(root).contains("welcomehi"));
    ASSERT_TRUE(waitUntil([&] { return atspi(sheet + QStringList{QStringLiteral("Done")}) == 0; }, 30s, 50ms));
    ASSERT_TRUE(waitUntil([&] { return windowNamed("Import Snippets").isEmpty(); }, 30s, 50ms));

    // Done: the login switch writes and removes the autostart entry.
    request("welcome:done");
    const QString entry = path("config") + "/autostart/com.fernquist.typlark.desktop";
    const QString sw = QStringLiteral("Start Typlark when you log in");
    ASSERT_TRUE(waitUntil([&] { return showing(sw); }, 30s, 50ms));
    const bool before = QFile::exists(entry);
    ASSERT_TRUE(waitUntil([&] { return pressed(sw); }, 30s, 50ms));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(entry) != before; }, 30s, 50ms));
    ASSERT_TRUE(waitUntil([&] { return pressed(sw); }, 30s, 50ms));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(entry) == before; }, 30s, 50ms));

    // Make My First Snippet: the welcome closes, the editor starts a new snippet.
    ASSERT_TRUE(pressed(QStringLiteral("Make My First Snippet")));
    ASSERT_TRUE(waitUntil([&] { return windowNamed("Welcome to Typlark").isEmpty(); }, 30s, 50ms));
    ASSERT_TRUE(waitUntil([&] { return readText(log).contains("new snippet"); }, 30s, 50ms));
    EXPECT_TRUE(waitUntil([&] { return settings().contains("\"hasSeenWelcome\": true"); }, 30s, 50ms));
    // The editor window shows the new snippet with its Label field focused.
    QString editor;
    EXPECT_TRUE(waitUntil([&] { return !(editor = windowNamed("Typlark")).isEmpty(); }, 30s, 50ms));
    EXPECT_TRUE(waitUntil([&] { return groupFiles(root).contains("\"label\": \"New Snippet\""); }, 30s, 50ms));
    // No window manager hands the new window the keyboard: give it, as a
    // click on it would, and ask what has the focus inside.
    run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), editor});
    QString focused;
    EXPECT_TRUE(waitUntil(
        [&] {
            atspi({QStringLiteral("--focused")}, &focused);
            return focused.endsWith(QStringLiteral("|Label"));
        },
        30s, 50ms))
        << focused.toStdString();
    QString label;
    EXPECT_TRUE(waitUntil(
        [&] {
            atspi({QStringLiteral("--text"), QStringLiteral("Label")}, &label);
            return label == QStringLiteral("New Snippet");
        },
        30s, 50ms))
        << label.toStdString();
    quit();
}

TEST_F(WelcomeEndToEnd, RunningFromDownloadsOffersTheMove)
{
    app.setEnv("TYPLARK_MOVE_TEST", "downloads");
    app.setEnv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    launch();
    ASSERT_TRUE(waitUntil([&] { return !windowNamed("Welcome to Typlark").isEmpty(); }, 30s, 50ms));
    const QString banner = QStringLiteral(
        "Typlark is running from Downloads. Move it to Applications (~/Applications) so it can update.");
    ASSERT_TRUE(waitUntil([&] { return showing(banner); }, 30s, 50ms));
    ASSERT_TRUE(waitUntil([&] { return pressed(QStringLiteral("Move to Applications")); }, 30s, 50ms));
    EXPECT_TRUE(waitUntil([&] { return !windowNamed("Nothing Was Moved").isEmpty(); }, 30s, 50ms));
    quit();
}

} // namespace

// The Try It step takes the keys as it shows: moved to from the step
// before, the field has the focus, and what is typed (not clicked in) lands
// there.
TEST_F(WelcomeEndToEnd, TryItTakesTheKeysAsItsStepShows)
{
    app.setEnv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    launch();
    QString window;
    ASSERT_TRUE(waitUntil([&] { return !(window = windowNamed("Welcome to Typlark")).isEmpty(); }, 30s, 50ms))
        << readText(log).toStdString();
    ASSERT_TRUE(waitUntil([&] { return readText(log).contains("keystroke tap created"); }, 30s, 50ms))
        << readText(log).toStdString();

    // On the step before it, its forward button: Continue is Return; Skip
    // for Now has no key and is pressed.
    request("welcome:permissions");
    ASSERT_TRUE(waitUntil(
        [&] { return showing(QStringLiteral("Continue")) || showing(QStringLiteral("Skip for Now")); }, 30s, 50ms));
    if (showing(QStringLiteral("Continue"))) {
        press(window, "Return");
    } else {
        ASSERT_TRUE(pressed(QStringLiteral("Skip for Now")));
    }
    ASSERT_TRUE(waitUntil([&] { return showing(";sig"); }, 30s, 50ms)) << "the Try It step did not show";
    QString focus;
    EXPECT_TRUE(waitUntil(
        [&] {
            atspi({QStringLiteral("--focused")}, &focus);
            return focus.endsWith(QStringLiteral("|Try it here"));
        },
        30s, 50ms))
        << focus.toStdString();

    // Typed with the window active, as after the click on Continue.
    run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    run(QStringLiteral("xdotool"),
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral(";sig")});
    QString field;
    ASSERT_TRUE(waitUntil(
        [&] {
            atspi({QStringLiteral("--text"), QStringLiteral("Try it here")}, &field);
            return field.endsWith(";sig");
        },
        30s, 50ms))
        << field.toStdString();
    quit();
}
