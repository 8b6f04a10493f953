// SPDX-License-Identifier: GPL-3.0-or-later
// The real typlark on the test desktop, driven like a user: the settings
// window opened from the tray menu, its controls pressed and typed into
// over the accessibility bus and the X server, and what they change seen
// where a user would see it (an xterm, a GTK window, the files on disk, the
// keyring across a restart, the tray).
//   scripts/test-desktop.sh ctest -R app_settings_end_to_end

#include <gtest/gtest.h>

#include <sys/types.h>

#include <csignal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "DesktopHarness.h"
#include "RunningTyplark.h"
#include "TestLibrary.h"
#include "core/BackupManager.h"
#include "core/SnippetStore.h"
#include "platform/linux/X11GlobalShortcut.h"

using namespace typlark;
using namespace typlark::test;
using namespace std::chrono_literals;

namespace {

// Asks typlark's windows over the accessibility bus (tests/support/press.py).
bool atspi(const std::string& arguments, std::string* output = nullptr)
{
    auto result = run("/usr/bin/python3 " TYPLARK_PRESS_SCRIPT " Typlark " + arguments, 30);
    if (!result) {
        return false;
    }
    while (!result->empty() && result->back() == '\n') {
        result->pop_back();
    }
    if (output) {
        *output = *result;
    }
    return true;
}
bool pressed(const std::string& name, int index = 0)
{
    return atspi(quoted(name) + " " + std::to_string(index));
}
bool pressedWithin(const std::string& window, const std::string& name)
{
    return atspi("--within " + quoted(window) + " " + quoted(name));
}
// Clicks with the pointer at `dx`, `dy` from the top-left corner of the
// showing control named `name` inside `window` (its middle by default), as
// a user would: some controls act on a click alone.
bool clicked(const std::string& window, const std::string& name, int dx = -1, int dy = -1)
{
    std::string where;
    if (!atspi("--within " + quoted(window) + " --where " + quoted(name), &where)) {
        return false;
    }
    int x = 0, y = 0, w = 0, h = 0;
    if (std::sscanf(where.c_str(), "%d %d %d %d", &x, &y, &w, &h) != 4 || w <= 0 || h <= 0) {
        return false;
    }
    x += dx < 0 ? w / 2 : dx;
    y += dy < 0 ? h / 2 : dy;
    return run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1").has_value();
}
bool showing(const std::string& name)
{
    return atspi("--has " + quoted(name));
}
bool showingWithin(const std::string& window, const std::string& name)
{
    return atspi("--within " + quoted(window) + " --has " + quoted(name));
}

std::string groupFiles(const std::string& root)
{
    std::string all;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root + "/groups", ec)) {
        if (entry.path().extension() == ".json") {
            all += readFile(entry.path().string()).value_or("");
        }
    }
    return all;
}

// The library the tests start from: ";sig" (the line feed hands the line to
// the xterm's reader), seen the welcome, the prefix ";".
void makeLibrary(const std::string& root, const std::function<void(core::SnippetStore&)>& more = {})
{
    TestLibrary library;
    library.snippet("sig", "Best, Ada\n").inUse().settings([](core::Settings& s) {
        // WORKAROUND: GCC 12 warns (-Wrestrict) on a literal assigned here.
        s.globalPrefix = std::string(1, ';');
    });
    if (more) {
        library.fill(more);
    }
    ASSERT_TRUE(library.write(root));
}

class SettingsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
        }
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        typlark = std::make_unique<RunningTyplark>(TYPLARK_EXECUTABLE, "settings-e2e-" + name);
        home = typlark->home();
        root = typlark->root();
    }
    void TearDown() override
    {
        for (auto& target : targets) {
            target.reset();
        }
        typlark.reset();
    }

    // Starts typlark (opening `open` when given) and waits until it listens
    // to the keyboard.
    void launch(const std::string& open = {})
    {
        TyplarkStart how;
        how.readyWhen = {"keystroke tap created"};
        // Qt answers on the accessibility bus only when asked to.
        how.accessible = true;
        how.open = open;
        ASSERT_TRUE(typlark->start(how)) << log();
    }
    // Quits typlark the way the session does and waits until it is gone.
    void quit()
    {
        ASSERT_TRUE(typlark->process());
        typlark->quit(30s);
        ASSERT_TRUE(typlark->exited());
    }

    std::string log() const { return typlark->log(); }
    std::string settings() const { return readFile(root + "/settings.json").value_or(""); }
    // The settings as stored: the payload of the file's envelope; an empty
    // object while it cannot be read (not written yet, or caught mid-write).
    nlohmann::json settingsJSON() const
    {
        const auto json = nlohmann::json::parse(settings(), nullptr, false);
        if (!json.is_object()) {
            return nlohmann::json::object();
        }
        const auto payload = json.value("payload", nlohmann::json::object());
        return payload.is_object() ? payload : nlohmann::json::object();
    }
    nlohmann::json appearance() const
    {
        const auto json = settingsJSON().value("appearance", nlohmann::json::object());
        return json.is_object() ? json : nlohmann::json::object();
    }

    // The settings window, mapped; its X id.
    std::string settingsWindow()
    {
        const auto window = waitForWindow("Typlark Settings", typlark->process(), 60s);
        EXPECT_TRUE(window) << log();
        return window.value_or("");
    }

    // Gives the field named `name` the keyboard, selects what it holds and
    // types `text` over it.
    void typeInto(const std::string& window, const std::string& name, const std::string& text)
    {
        ASSERT_TRUE(focusWindow(window));
        ASSERT_TRUE(waitUntil([&] { return clicked("Typlark Settings", name); }, 20s)) << name;
        ASSERT_TRUE(run("xdotool key --clearmodifiers ctrl+a"));
        ASSERT_TRUE(run("xdotool type --delay 40 " + quoted(text)));
    }

    // An xterm whose one line is written to a file; the expansion that
    // `typed` and Tab give, as that line.
    std::string expandInXterm(const std::string& typed)
    {
        const std::string title = "typlark-settings-e2e-xterm-" + std::to_string(++xterms);
        const std::string output = home + "/" + title + ".txt";
        targets.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{"xterm", "-title", title, "-u8", "-e", TYPLARK_XTERM_TARGET, output}));
        const auto window = waitForWindow(title, targets.back().get());
        EXPECT_TRUE(window);
        if (!window) {
            return {};
        }
        EXPECT_TRUE(focusWindow(*window));
        EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(output + ".focus"); }, 20s));
        run("xdotool type --delay 40 " + quoted(typed));
        run("xdotool key Tab");
        std::string line;
        waitUntil(
            [&] {
                line = readFile(output).value_or("");
                return !line.empty();
            },
            30s);
        return line;
    }

    std::unique_ptr<RunningTyplark> typlark;
    std::string home;
    std::string root;
    std::vector<std::unique_ptr<ChildProcess>> targets;
    int xterms = 0;
};

} // namespace

namespace {

// How many windows of ours are on the screen.
int typlarkWindows()
{
    const auto out = run("xdotool search --onlyvisible --class typlark", 5);
    return out ? static_cast<int>(std::count(out->begin(), out->end(), '\n')) : 0;
}

// A picture of the tray's corner of the screen, as the user sees it.
void shootTray(const std::string& file)
{
    run("import -window root -crop 300x30+980+0 +repage " + file, 20);
}

// How many pixels two pictures differ in.
long differingPixels(const std::string& a, const std::string& b)
{
    // compare fails when the pictures differ: its count is what matters.
    const auto out = run("compare -metric AE " + a + " " + b + " null: 2>&1; true", 20);
    return out ? std::atol(out->c_str()) : 0;
}

// The mean brightness (0 to 1) of a window, from a picture of it.
double brightness(const std::string& window, const std::string& file)
{
    run("import -window " + window + " " + file, 20);
    const auto mean = run("convert " + file + " -colorspace Gray -format %[fx:mean] info:", 20);
    return mean ? std::atof(mean->c_str()) : -1;
}

} // namespace

TEST_F(SettingsEndToEnd, FromTheTrayMenuAPrefixTypedInExpansionWorksAtOnce)
{
    makeLibrary(root);
    launch();
    // Clicking the mark in the tray opens its menu; its "Settings…" row
    // answers to the keys it shows while the menu is open.
    std::string mark;
    ASSERT_TRUE(waitUntil([&] { return !(mark = trayMark()).empty(); }, 30s)) << "the tray host never showed the mark";
    run("xdotool mousemove " + mark + " click 1");
    // The menu takes the keys once it holds the keyboard, a moment after it
    // shows.
    ASSERT_TRUE(waitUntil([] { return popupShowing() && platform::keyboardHeldByAnotherClient(nullptr); }, 20s, 50ms))
        << log();
    run("import -window root " TYPLARK_TEST_OUTPUT "/settings-desktop-tray-menu.png", 20);
    run("xdotool key ctrl+comma");
    ASSERT_TRUE(waitUntil([&] { return log().find("settings window shown") != std::string::npos; }, 20s)) << log();
    const std::string window = settingsWindow();
    ASSERT_FALSE(window.empty());
    // No page named: General.
    EXPECT_TRUE(waitUntil([] { return showingWithin("Typlark Settings", "Launch at login"); }, 20s)) << log();

    // Expansion in the rail, then "//" over the prefix.
    ASSERT_TRUE(waitUntil([] { return clicked("Typlark Settings", "Expansion"); }, 20s));
    ASSERT_TRUE(waitUntil([] { return showing("Abbreviation prefix"); }, 20s));
    typeInto(window, "Abbreviation prefix", "//");
    ASSERT_TRUE(waitUntil([&] { return settingsJSON().value("globalPrefix", "") == "//"; }, 20s)) << settings();
    run("import -window " + window + " " TYPLARK_TEST_OUTPUT "/settings-desktop-prefix.png", 20);

    // The next keystrokes anywhere use it.
    EXPECT_EQ(expandInXterm("//sig"), "Best, Ada") << log();
}

// Another expander running beside Typlark: its banner shows on the General
// and Permissions pages and goes as soon as it ends, with the page open,
// whether it ended by itself or through the banner's own Quit button.
TEST_F(SettingsEndToEnd, TheCompetitorBannerGoesWhenTheCompetitorEndsWithThePageOpen)
{
    // A stand-in: any program whose process is named espanso.
    const std::string standIn = home + "/bin/espanso";
    std::filesystem::create_directories(home + "/bin");
    std::filesystem::copy_file("/bin/sleep", standIn, std::filesystem::copy_options::overwrite_existing);
    auto competitor = std::make_unique<ChildProcess>(std::vector<std::string>{standIn, "600"});
    makeLibrary(root);
    launch("settings:general");
    const std::string window = settingsWindow();
    ASSERT_TRUE(waitUntil([&] { return showingWithin("Typlark Settings", "Quit Espanso"); }, 30s)) << log();
    run("import -window " + window + " " TYPLARK_TEST_OUTPUT "/settings-desktop-competitor.png", 20);

    competitor.reset(); // it quits by itself
    EXPECT_TRUE(waitUntil([&] { return !showingWithin("Typlark Settings", "Quit Espanso"); }, 30s))
        << "the banner stayed after the competitor ended";
    EXPECT_NE(log().find("Espanso quit"), std::string::npos) << log();

    // Again on the Permissions page, ended by the banner's button.
    competitor = std::make_unique<ChildProcess>(std::vector<std::string>{standIn, "600"});
    ASSERT_TRUE(waitUntil([&] { return clicked("Typlark Settings", "Permissions"); }, 20s));
    ASSERT_TRUE(waitUntil([&] { return showingWithin("Typlark Settings", "Quit Espanso"); }, 30s)) << log();
    ASSERT_TRUE(clicked("Typlark Settings", "Quit Espanso"));
    EXPECT_TRUE(waitUntil([&] { return competitor->exited(); }, 20s)) << "the button did not end it";
    EXPECT_TRUE(waitUntil([&] { return !showingWithin("Typlark Settings", "Quit Espanso"); }, 30s))
        << "the banner stayed after its own Quit button";
}

TEST_F(SettingsEndToEnd, AnAppPickedFromTheRunningOnesNoLongerExpands)
{
    makeLibrary(root);
    const std::string title = "typlark-settings-e2e-gtk";
    const std::string typed = home + "/gtk.txt";
    targets.push_back(
        std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/python3", TYPLARK_GTK_TARGET, title, typed}));
    const auto gtk = waitForWindow(title, targets.back().get());
    ASSERT_TRUE(gtk);

    // A second app running, so the filter has something to leave out.
    targets.push_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{"xterm", "-title", "typlark-settings-e2e-other", "-e", "sleep", "600"}));
    ASSERT_TRUE(waitForWindow("typlark-settings-e2e-other", targets.back().get()));

    launch("settings:apps");
    const std::string window = settingsWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(focusWindow(window));
    // The picker lists the running apps; its filter has the keyboard, and
    // Return takes an app only when the filter leaves one. A pop-up under
    // the button: Qt keeps pop-ups off the accessibility bus, so it is
    // found as one more window of ours.
    const int windows = typlarkWindows();
    ASSERT_TRUE(waitUntil([] { return pressed("Add an App…"); }, 20s));
    ASSERT_TRUE(waitUntil([&] { return typlarkWindows() > windows; }, 20s));
    run("xdotool type --delay 40 gtk_entry");
    run("import -window root " TYPLARK_TEST_OUTPUT "/settings-desktop-picker.png", 20);
    run("xdotool key Return");
    std::string app;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto overrides = settingsJSON().value("injectionOverrides", nlohmann::json::object());
            if (overrides.is_object() && overrides.size() == 1) {
                app = overrides.begin().key();
            }
            return !app.empty();
        },
        20s))
        << settings();
    EXPECT_NE(app.find("gtk_entry"), std::string::npos) << app;

    // Its Expand switch off: never expand there.
    ASSERT_TRUE(waitUntil([] { return pressed("Expand"); }, 20s));
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto excluded = settingsJSON().value("excludedApps", nlohmann::json::array());
            return excluded.size() == 1 && excluded.front() == app;
        },
        20s))
        << settings();
    run("import -window " + window + " " TYPLARK_TEST_OUTPUT "/settings-desktop-apps.png", 20);

    // Typed in the GTK window first, then in an xterm: once the xterm has
    // its expansion, the GTK window has had its chance.
    ASSERT_TRUE(focusWindow(*gtk));
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(typed + ".focus"); }, 20s));
    run("xdotool type --delay 40 " + quoted(";sig"));
    run("xdotool key Tab");
    ASSERT_TRUE(waitUntil([&] { return readFile(typed).value_or("") == ";sig"; }, 20s));
    EXPECT_EQ(expandInXterm(";sig"), "Best, Ada") << log();
    EXPECT_EQ(readFile(typed).value_or(""), ";sig") << log();
}

TEST_F(SettingsEndToEnd, RestoreBringsBackTheBackupAndAFailedOneChangesNothing)
{
    // Two backups of the library with "Mine" alone, one of them missing its
    // group file; then a group "Later" is made.
    makeLibrary(root, [&](core::SnippetStore& store) {
        ASSERT_TRUE(store.flush());
        core::BackupManager backups(store.layout());
        ASSERT_TRUE(backups.snapshot("kept-whole", "1.0"));
        const auto damaged = backups.snapshot("damaged", "1.0");
        ASSERT_TRUE(damaged);
        for (const auto& entry : std::filesystem::directory_iterator(damaged->directory / "groups")) {
            std::filesystem::remove(entry.path());
        }
        TestLibrary().group("Later").snippet("later", "Made after the backups").addTo(store);
    });
    ASSERT_NE(groupFiles(root).find("\"Later\""), std::string::npos);

    launch("settings:about");
    ASSERT_FALSE(settingsWindow().empty());
    ASSERT_TRUE(waitUntil([] { return pressed("Restore…"); }, 20s));
    const std::string sheet = "Restore a Backup";
    const std::string confirm = "Replace your library with this backup?";
    auto restore = [&](const std::string& reason) {
        ASSERT_TRUE(waitUntil([&] { return pressedWithin(sheet, "*, " + reason); }, 20s)) << reason;
        ASSERT_TRUE(waitUntil([&] { return pressedWithin(sheet, "Restore…"); }, 20s));
        ASSERT_TRUE(waitUntil([&] { return pressedWithin(confirm, "Restore"); }, 20s));
    };

    // The damaged one: the sheet stays, says why, and the library is as it was.
    restore("Damaged");
    ASSERT_TRUE(waitUntil([&] { return showingWithin(sheet, "*incomplete*"); }, 30s)) << log();
    run("import -window root " TYPLARK_TEST_OUTPUT "/settings-desktop-restore-failed.png", 20);
    EXPECT_NE(groupFiles(root).find("\"Later\""), std::string::npos);
    EXPECT_EQ(log().find("restored the backup"), std::string::npos);

    // The whole one: the library is the backup's.
    restore("Kept Whole");
    ASSERT_TRUE(waitUntil([&] { return log().find("restored the backup") != std::string::npos; }, 30s)) << log();
    EXPECT_TRUE(waitUntil([&] { return groupFiles(root).find("\"Later\"") == std::string::npos; }, 20s));
    EXPECT_NE(groupFiles(root).find("\"Mine\""), std::string::npos);
    EXPECT_TRUE(waitUntil([&] { return !showing(sheet); }, 20s));
    // What the matcher knows is the restored library too.
    EXPECT_EQ(expandInXterm(";sig"), "Best, Ada") << log();
}

TEST_F(SettingsEndToEnd, LaunchAtLoginWritesAndRemovesTheAutostartEntry)
{
    makeLibrary(root);
    launch("settings");
    ASSERT_FALSE(settingsWindow().empty());
    const std::string entry = home + "/config/autostart/com.fernquist.typlark.desktop";
    ASSERT_FALSE(std::filesystem::exists(entry));
    ASSERT_TRUE(waitUntil([] { return pressed("Launch at login"); }, 20s));
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(entry); }, 20s)) << log();
    EXPECT_NE(readFile(entry).value_or("").find("Exec="), std::string::npos);
    ASSERT_TRUE(waitUntil([] { return pressed("Launch at login"); }, 20s));
    EXPECT_TRUE(waitUntil([&] { return !std::filesystem::exists(entry); }, 20s)) << log();
}

TEST_F(SettingsEndToEnd, TheCountGoesBesideTheTrayMarkAndDarkTurnsTheWindowDark)
{
    makeLibrary(root);
    launch("settings:appearance");
    const std::string window = settingsWindow();
    ASSERT_FALSE(window.empty());
    // The mark on the screen before the picture without the count.
    ASSERT_TRUE(waitUntil([] { return !trayMark().empty(); }, 30s)) << "the tray host never showed the mark";
    const std::string plain = home + "/tray-plain.png";
    shootTray(plain);

    ASSERT_TRUE(waitUntil([] { return pressed("Show the snippet count"); }, 20s));
    ASSERT_TRUE(waitUntil([&] { return appearance().value("showCountInMenuBar", false); }, 20s)) << settings();
    const std::string counted = TYPLARK_TEST_OUTPUT "/settings-desktop-tray-count.png";
    EXPECT_TRUE(waitUntil(
        [&] {
            shootTray(counted);
            return differingPixels(plain, counted) > 20;
        },
        20s))
        << "the tray looks the same with the count";

    // General: the theme. The open window turns dark.
    const double light = brightness(window, home + "/light.png");
    ASSERT_TRUE(waitUntil([] { return clicked("Typlark Settings", "General"); }, 20s));
    ASSERT_TRUE(waitUntil([] { return pressed("Dark"); }, 20s));
    ASSERT_TRUE(waitUntil([&] { return appearance().value("theme", "") == "dark"; }, 20s)) << settings();
    double dark = 1;
    EXPECT_TRUE(waitUntil([&] { return (dark = brightness(window, home + "/dark.png")) < 0.3; }, 20s))
        << "light " << light << ", dark " << dark;
    EXPECT_GT(light, 0.6);
    run("import -window " + window + " " TYPLARK_TEST_OUTPUT "/settings-desktop-dark.png", 20);
}

TEST_F(SettingsEndToEnd, AKeySavedOnScriptsAndAIIsStillStoredAfterARestart)
{
    makeLibrary(root);
    launch("settings:advanced");
    const std::string window = settingsWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(waitUntil([] { return showing("Anthropic API key"); }, 20s));
    typeInto(window, "Anthropic API key", "sk-ant-end-to-end");
    ASSERT_TRUE(pressed("Save", 0));
    ASSERT_TRUE(waitUntil([] { return showing("Anthropic key saved to your keyring."); }, 40s)) << log();
    // Never in a file of the library.
    EXPECT_EQ(run("grep -rl sk-ant-end-to-end " + root), std::nullopt);

    quit();
    launch("settings:advanced");
    ASSERT_FALSE(settingsWindow().empty());
    EXPECT_TRUE(waitUntil([] { return showing("Stored in your keyring."); }, 40s)) << log();
}

TEST_F(SettingsEndToEnd, ClearingTheLogLeavesNoEarlierEntryAndSaysSo)
{
    makeLibrary(root);
    launch("settings:expansion");
    ASSERT_FALSE(settingsWindow().empty());
    ASSERT_NE(log().find("keystroke tap created"), std::string::npos);
    ASSERT_TRUE(waitUntil([] { return pressed("Clear the Log…"); }, 20s));
    ASSERT_TRUE(waitUntil([] { return pressedWithin("Clear the expansion log?", "Clear the Log"); }, 20s));
    ASSERT_TRUE(waitUntil([] { return showing("The log is empty, and Statistics starts over."); }, 20s)) << log();
    EXPECT_EQ(log().find("keystroke tap created"), std::string::npos) << log();
    EXPECT_EQ(log().find("launched"), std::string::npos) << log();
}
