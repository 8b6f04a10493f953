// SPDX-License-Identifier: GPL-3.0-or-later
// The expansion log, the statistics and the latency bench in the real
// typlark on the test desktop: expansions typed into a GTK entry and an
// xterm show up under TODAY with their applications and are counted; the
// bench runs against a scratch GTK editor made the desktop's default for
// plain text and writes its report.
//   scripts/test-desktop.sh ctest -R app_log_end_to_end

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "DesktopHarness.h"
#include "RunningTyplark.h"
#include "TestLibrary.h"
#include "core/SnippetStore.h"
#include "platform/linux/DesktopAppCatalogue.h"
#include "platform/linux/X11GlobalShortcut.h"
#include "platform/linux/X11KeyInjector.h"

using namespace typlark;
using namespace typlark::test;
using namespace std::chrono_literals;

namespace {

// The typlark under test, for the whole suite.
RunningTyplark* app = nullptr;

std::string libraryRoot()
{
    return app->root();
}

std::string flightLog()
{
    return app->log();
}

std::size_t count(const std::string& needle)
{
    return app->count(needle);
}

void writeText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// ";sig" → "Best regards", Tab fires it.
void makeLibrary()
{
    ASSERT_TRUE(TestLibrary()
                    .snippet("sig", "Best regards")
                    .label("Signature")
                    .settings([](core::Settings& s) { s.libraryPrefixMigrated = true; })
                    .write(libraryRoot()));
}

// The names and texts AT-SPI gives for the window with this title.
std::vector<std::string> accessibleTexts(const std::string& title)
{
    std::vector<std::string> lines;
    waitUntil(
        [&] {
            const auto out = run(
                std::string("/usr/bin/python3 " TYPLARK_SUPPORT_SCRIPTS "/accessible_texts.py Typlark \"") + title
                + "\"");
            lines.clear();
            if (!out) {
                return false;
            }
            std::size_t start = 0;
            while (start < out->size()) {
                const auto end = out->find('\n', start);
                lines.push_back(out->substr(start, end - start));
                start = end == std::string::npos ? out->size() : end + 1;
            }
            return !lines.empty();
        },
        20s, 200ms);
    return lines;
}

bool contains(const std::vector<std::string>& lines, const std::string& needle)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(needle) != std::string::npos; });
}

class LogEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!std::getenv("DISPLAY")) {
            return;
        }
        app = new RunningTyplark(TYPLARK_EXECUTABLE, "log-e2e-home", RunningTyplark::Library::dataHome);
        makeLibrary();
        // The scratch editor is the desktop's default for plain text.
        writeText(app->dataHome() + "/applications/org.typlark.ScratchEditor.desktop",
                  std::string("[Desktop Entry]\nType=Application\nName=Scratch Editor\nExec=/usr/bin/python3 ")
                      + TYPLARK_SCRATCH_EDITOR
                      + " %f\nMimeType=text/plain;\nStartupWMClass=org.typlark.ScratchEditor\n");
        writeText(app->configHome() + "/mimeapps.list",
                  "[Default Applications]\ntext/plain=org.typlark.ScratchEditor.desktop\n");
        // Qt applications expose their widgets to AT-SPI only when asked.
        TyplarkStart how;
        how.readyWhen = {"keystroke tap created (active)"};
        how.accessible = true;
        ready = app->start(how);
    }
    static void TearDownTestSuite()
    {
        delete app;
        app = nullptr;
    }
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
        }
        ASSERT_TRUE(ready) << "typlark never started its keyboard listener:\n" << flightLog();
        user = platform::X11KeyInjector::open(nullptr, nullptr);
        ASSERT_TRUE(user);
    }

    // A second copy hands its request to the running one and exits.
    static void open(const std::string& request) { app->open(request); }

    // Clicks our mark in the tray host and, once its menu holds the
    // keyboard, picks the row `up` rows above the bottom one's end: Qt
    // leaves popup menus off the accessibility bus, and these rows show no
    // key caps to press, so the arrow keys reach them (the last rows are
    // Statistics, Welcome Tour…, Typlark Website and Quit Typlark).
    bool pickTrayRowFromTheBottom(int up)
    {
        std::string mark;
        if (!waitUntil([&] { return !(mark = trayMark()).empty(); }, 30s)) {
            ADD_FAILURE() << "the tray host never showed the mark";
            return false;
        }
        run("xdotool mousemove " + mark + " click 1");
        // The rows take the keys once the menu holds the keyboard.
        if (!waitUntil([] { return popupShowing() && platform::keyboardHeldByAnotherClient(nullptr); }, 20s, 50ms)) {
            ADD_FAILURE() << "the tray menu did not open\n" << flightLog();
            return false;
        }
        for (int i = 0; i < up; ++i) {
            EXPECT_TRUE(user->pressKey(platform::keysym::up, 0, 2ms));
        }
        EXPECT_TRUE(user->pressKey(platform::keysym::returnKey, 0, 2ms));
        user->sync();
        return true;
    }

    void expandIn(const std::vector<std::string>& command, const std::string& title, const std::string& output)
    {
        ChildProcess target(command);
        const auto window = waitForWindow(title, &target);
        ASSERT_TRUE(window) << title;
        ASSERT_TRUE(focusWindow(*window));
        ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(output + ".focus"); }, 10s)) << title;
        const auto before = count("\"outcome\":\"inserted\"");
        ASSERT_TRUE(user->typeText(";sig", 2ms));
        user->sync();
        std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(user->pressKey(platform::keysym::tab, 0, 2ms));
        user->sync();
        ASSERT_TRUE(waitUntil([&] { return count("\"outcome\":\"inserted\"") > before; }, 15s)) << flightLog();
    }

    static inline bool ready = false;
    std::unique_ptr<platform::X11KeyInjector> user;
};

// Ends the scratch editor as a program ends: it leaves the server itself.
// Cut off from the server's side instead (xdotool's windowkill), it was
// followed twice, in the next test, by a server that stopped answering new
// clients.
void closeScratchEditor()
{
    const std::string name = "\"typlark-bench.txt - Scratch Editor\"";
    run("kill $(xdotool search --name " + name + " getwindowpid)");
    EXPECT_TRUE(
        waitUntil([&] { return run("xdotool search --name " + name + " || true").value_or("x").empty(); }, 10s));
}

} // namespace

TEST_F(LogEndToEnd, ExpansionsShowUnderTodayWithTheirApplicationsAndAreCounted)
{
    const std::string dir = scratchDir("log-e2e-targets");
    const std::string gtkTitle = "typlark-log-gtk-" + std::to_string(::getpid());
    expandIn({"/usr/bin/python3", TYPLARK_GTK_TARGET, gtkTitle, dir + "/gtk.txt"}, gtkTitle, dir + "/gtk.txt");
    const std::string xtermTitle = "typlark-log-xterm-" + std::to_string(::getpid());
    expandIn({"xterm", "-title", xtermTitle, "-u8", "-e", TYPLARK_XTERM_TARGET, dir + "/xterm.txt"}, xtermTitle,
             dir + "/xterm.txt");

    // The applications the records name.
    std::vector<std::string> apps;
    for (const auto& line : [] {
             std::vector<nlohmann::json> out;
             std::istringstream in(flightLog());
             for (std::string l; std::getline(in, l);) {
                 auto j = nlohmann::json::parse(l, nullptr, false);
                 if (!j.is_discarded() && j.value("outcome", "") == "inserted") {
                     out.push_back(j);
                 }
             }
             return out;
         }()) {
        apps.push_back(line.value("app", ""));
    }
    ASSERT_EQ(apps.size(), 2u) << flightLog();

    ASSERT_TRUE(pickTrayRowFromTheBottom(5)) << "Expansion Log";
    ASSERT_TRUE(waitForWindow("Expansion Log")) << flightLog();
    const auto log = accessibleTexts("Expansion Log");
    EXPECT_TRUE(contains(log, "TODAY")) << ::testing::PrintToString(log);
    // Each under its desktop entry's name ("XTerm" for debian-xterm), or
    // its id when it has none.
    platform::DesktopAppCatalogue catalogue(nullptr,
                                            platform::DesktopEntries(platform::DesktopEntries::standardDirectories()));
    for (const auto& appID : apps) {
        const auto entry = catalogue.installed(appID);
        const std::string name = entry && !entry->name.empty() ? entry->name : appID;
        EXPECT_TRUE(contains(log, "Signature in " + name)) << appID << "\n" << ::testing::PrintToString(log);
    }
    EXPECT_TRUE(contains(log, "2 of 2")) << ::testing::PrintToString(log);

    ASSERT_TRUE(pickTrayRowFromTheBottom(4)) << "Statistics";
    ASSERT_TRUE(waitForWindow("Statistics")) << flightLog();
    const auto stats = accessibleTexts("Statistics");
    const auto tile = std::find(stats.begin(), stats.end(), "EXPANSIONS");
    ASSERT_NE(tile, stats.end()) << ::testing::PrintToString(stats);
    ASSERT_NE(tile + 1, stats.end());
    EXPECT_EQ(*(tile + 1), "2") << ::testing::PrintToString(stats);
    EXPECT_TRUE(contains(stats, "Signature")) << ::testing::PrintToString(stats);
}

TEST_F(LogEndToEnd, TheBenchStopsWhenItsScratchDocumentLosesTheFocus)
{
    const std::string report = libraryRoot() + "/diagnostics/bench-latency.json";
    std::filesystem::remove(report);
    // The stop is logged as an error: the one this test provokes.
    app->expectError("latency bench stopped: the scratch document lost focus");
    const auto stoppedBefore = count("latency bench stopped: the scratch document lost focus");
    const auto finishedBefore = count("latency bench finished");
    open("bench:Pasteboard");
    const auto editor = waitForWindow("typlark-bench.txt - Scratch Editor", nullptr, 30s);
    ASSERT_TRUE(editor) << flightLog();
    ASSERT_TRUE(focusWindow(*editor));
    ASSERT_TRUE(waitUntil([] { return count("bench: Pasteboard, 10 characters, trial 3 of 25") > 0; }, 60s))
        << flightLog();

    // Another window takes the keyboard mid-run.
    const std::string dir = scratchDir("log-e2e-bench-focus");
    const std::string title = "typlark-log-bench-other-" + std::to_string(::getpid());
    const std::string typed = dir + "/other.txt";
    std::filesystem::remove(typed);
    ChildProcess other({"/usr/bin/python3", TYPLARK_GTK_TARGET, title, typed});
    const auto window = waitForWindow(title, &other);
    ASSERT_TRUE(window);
    ASSERT_TRUE(focusWindow(*window));
    ASSERT_TRUE(
        waitUntil([&] { return count("latency bench stopped: the scratch document lost focus") > stoppedBefore; }, 30s))
        << flightLog();
    EXPECT_EQ(count("latency bench finished"), finishedBefore) << "no report from a stopped run";
    EXPECT_FALSE(std::filesystem::exists(report));

    // Nothing more of the bench's reaches the other window: a key of ours
    // typed there after the stop comes last, after at most the one trial
    // (10 characters) that was under way when the window took the focus (a
    // window manager gives it as the window maps).
    ASSERT_TRUE(focusWindow(*window));
    ASSERT_TRUE(user->typeText("!", 2ms));
    user->sync();
    std::string text;
    EXPECT_TRUE(waitUntil(
        [&] {
            text = readFile(typed).value_or("");
            return !text.empty() && text.back() == '!';
        },
        10s))
        << "the other window holds \"" << text << "\"\n"
        << flightLog();
    EXPECT_LE(text.size(), 11u) << "the other window holds \"" << text << "\"";
    closeScratchEditor();
}

TEST_F(LogEndToEnd, TheBenchMeasuresInTheScratchEditorAndWritesItsReport)
{
    const std::string report = libraryRoot() + "/diagnostics/bench-latency.json";
    std::filesystem::remove(report);
    open("bench:Pasteboard");
    const auto editor = waitForWindow("typlark-bench.txt - Scratch Editor", nullptr, 30s);
    ASSERT_TRUE(editor) << flightLog();
    ASSERT_TRUE(focusWindow(*editor));
    ASSERT_TRUE(waitUntil([] { return count("latency bench finished") > 0; }, 240s)) << flightLog();
    EXPECT_EQ(count("latency bench finished: 121 trials"), 1u) << flightLog();
    const auto text = readFile(report);
    ASSERT_TRUE(text) << flightLog();
    const auto json = nlohmann::json::parse(*text);
    EXPECT_EQ(json["target"], "org.typlark.ScratchEditor");
    ASSERT_EQ(json["cells"].size(), 7u);
    // A long paste can time out on a busy desktop; it then counts as a
    // failure of its cell, so only the short ones must all succeed.
    for (const auto& cell : json["cells"]) {
        EXPECT_EQ(cell["strategy"], "Pasteboard");
        EXPECT_GT(cell["trials"].get<int>(), 0);
        if (cell["length"].get<int>() <= 100) {
            EXPECT_EQ(cell["failures"], 0) << cell.dump();
        }
    }
    closeScratchEditor();
}
