// SPDX-License-Identifier: GPL-3.0-or-later
// Import and export with the real typlark on the test desktop: Espanso
// matches from ~/.config/espanso, a CSV file chosen in the file dialog, an
// export in Typlark's format, and that export imported into a second library
// byte for byte. Buttons are pressed over AT-SPI, as an assistive tool
// would; file names are typed into the dialogs.
//   scripts/test-desktop.sh ctest -R app_import_end_to_end
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "DesktopHarness.h"
#include "RunningTyplark.h"
#include "TestLibrary.h"
#include "platform/linux/X11KeyInjector.h"

using namespace typlark;
using namespace typlark::test;
using namespace std::chrono_literals;

namespace {

void writeText(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A library holding one group of its own, so no sample library is seeded.
void makeLibrary(const std::string& root, const std::string& groupName)
{
    EXPECT_TRUE(TestLibrary()
                    .group(groupName)
                    .snippet("own" + groupName, "own")
                    .label("")
                    .settings([](core::Settings& s) { s.libraryPrefixMigrated = true; })
                    .write(root));
}

// Group id → bytes of its file, for every group file of a library.
std::map<std::string, std::string> groupFiles(const std::string& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(root + "/groups")) {
        if (entry.path().extension() != ".json") {
            continue;
        }
        const auto bytes = readFile(entry.path().string()).value_or("");
        const auto json = nlohmann::json::parse(bytes, nullptr, false);
        if (json.is_object() && json.contains("payload")) {
            files[json["payload"].value("id", "")] = bytes;
        }
    }
    return files;
}

std::vector<std::string> groupNames(const std::string& root)
{
    std::vector<std::string> names;
    for (const auto& [id, bytes] : groupFiles(root)) {
        names.push_back(nlohmann::json::parse(bytes)["payload"].value("name", ""));
    }
    return names;
}

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// typlark over a library of its own holding one group, with a home of its
// own, started on its import sheet.
struct App {
    App(const std::string& name, const std::string& groupName)
        : typlark(TYPLARK_EXECUTABLE, name)
    {
        makeLibrary(typlark.root(), groupName);
    }
    void start()
    {
        TyplarkStart how;
        how.readyWhen = {};
        how.open = "import";
        how.accessible = true;
        typlark.start(how);
    }
    std::string log() const { return typlark.log(); }
    bool has(const std::string& text) const { return typlark.has(text); }
    bool wait(const std::string& text, std::chrono::milliseconds limit = 30s) const
    {
        return waitUntil([&] { return has(text); }, limit);
    }
    // Presses a button (or menu row) of the window with that title.
    bool press(const std::string& window, const std::string& name) const
    {
        // run() wraps the command in single quotes: double ones inside.
        const std::string command = "/usr/bin/python3 \"" TYPLARK_PRESS "\" " + std::to_string(typlark.pid()) + " \""
            + window + "\" \"" + name + "\" && echo pressed";
        return waitUntil([&] { return run(command, 20).value_or("").find("pressed") != std::string::npos; }, 30s,
                         200ms);
    }

    RunningTyplark typlark;
};

void screenshot(const std::string& title, const std::string& name)
{
    if (auto window = waitForWindow(title, nullptr, 5s)) {
        (void)run("import -window " + *window + " \"" TYPLARK_TEST_OUTPUT "/import-e2e-" + name + ".png\"", 20);
    }
}

// The visible window with exactly this title: xdotool matches titles without
// regard to case, and the export sheet and its save dialog differ only in it.
std::optional<std::string> exactWindow(const std::string& title)
{
    std::optional<std::string> found;
    waitUntil(
        [&] {
            const auto ids = run("xdotool search --onlyvisible --name \"^" + title + "$\"", 5).value_or("");
            std::istringstream lines(ids);
            for (std::string id; std::getline(lines, id);) {
                auto name = run("xdotool getwindowname " + id, 5).value_or("");
                while (!name.empty() && name.back() == '\n') {
                    name.pop_back();
                }
                if (name == title) {
                    found = id;
                    return true;
                }
            }
            return false;
        },
        20s, 100ms);
    return found;
}

// press.py on typlark's window with that title (one typlark runs at a time
// here): what it printed, without its line end; nothing when it failed.
std::optional<std::string> inWindow(const std::string& window, const std::string& what)
{
    auto out = run(
        "/usr/bin/python3 \"" TYPLARK_SUPPORT_SCRIPTS "/press.py\" Typlark --within \"" + window + "\" " + what, 20);
    while (out && !out->empty() && (out->back() == '\n' || out->back() == '\r')) {
        out->pop_back();
    }
    return out;
}

// The role and name of the focused object in that window, and its text.
std::string focusedWithin(const std::string& window)
{
    return inWindow(window, "--focused").value_or("");
}

std::string focusedText(const std::string& window)
{
    return inWindow(window, "--focused-text").value_or("");
}

// Types a path into the file dialog with that title, as the user would:
// once, after the dialog is the active window and its name field holds the
// keyboard focus, so no key goes out before the dialog can take it.
bool typeIntoDialog(const std::string& title, const std::string& path, const std::string& accept,
                    const std::function<bool()>& took)
{
    auto user = platform::X11KeyInjector::open(nullptr, nullptr);
    const auto window = exactWindow(title);
    if (!user || !window || !focusWindow(*window)) {
        return false;
    }
    // Qt calls a widget focused only while its window is the active one.
    std::string focused;
    if (!waitUntil(
            [&] {
                focused = focusedWithin(title);
                return focused.rfind("text|", 0) == 0;
            },
            20s, 100ms)) {
        ADD_FAILURE() << "the name field of \"" << title << "\" never took the focus; focused: " << focused;
        return false;
    }
    // Replace what the name field holds (0x61 is "a"), and once the field
    // shows the whole path, click the dialog's accept button: a Return
    // could go to the completer's list, still open under load for a path
    // typed a moment ago, and close only that.
    if (!user->pressKey(0x61, platform::bits(platform::Modifier::control), 2ms).ok()
        || !user->typeText(path, 5ms).ok()) {
        return false;
    }
    user->sync();
    // Qt's completer may take the dialog into the path's folder on the way,
    // leaving the name alone in the field: `took` tells whether that was
    // the file.
    const auto name = std::filesystem::path(path).filename().string();
    std::string holds;
    if (!waitUntil(
            [&] {
                holds = focusedText(title);
                return holds == path || holds == name;
            },
            20s, 100ms)) {
        ADD_FAILURE() << "the name field of \"" << title << "\" holds \"" << holds << "\", not \"" << path << "\"";
        return false;
    }
    if (!inWindow(title, "\"" + accept + "\"")) {
        ADD_FAILURE() << "\"" << title << "\" has no \"" << accept << "\" button to press";
        return false;
    }
    if (!waitUntil(took, 20s)) {
        ADD_FAILURE() << "\"" << title << "\" did not take \"" << path << "\"; focused: " << focusedWithin(title)
                      << " holding \"" << focusedText(title) << "\"";
        return false;
    }
    return true;
}

class ImportEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
        }
        std::filesystem::create_directories(TYPLARK_TEST_OUTPUT);
    }
};

TEST_F(ImportEndToEnd, EspansoAndCSVInExportOutAndIntoAnotherLibrary)
{
    const std::string scratch = scratchDir("import-e2e");
    auto a = std::make_unique<App>("import-e2e-a", "Mine");
    auto b = std::make_unique<App>("import-e2e-b", "Unrelated");
    const std::string rootA = a->typlark.root();
    const std::string rootB = b->typlark.root();
    const std::string espanso = a->typlark.configHome() + "/espanso";
    writeText(espanso + "/match/base.yml", "matches:\n  - trigger: \":e2ehi\"\n    replace: \"Hello from Espanso\"\n");
    writeText(espanso + "/match/packages/greetings/package.yml",
              "name: greetings\nmatches:\n"
              "  - triggers: [\":gm\", \":morning\"]\n    replace: \"Good morning\"\n"
              "  - trigger: \":greet\"\n    form: \"Hello [[name]]!\"\n");
    const std::string csv = scratch + "/Team snippets.csv";
    writeText(csv, "abbreviation,snippet,label\ne2ecsv,From the CSV,CSV one\ne2ecsv2,Second row,CSV two\n");
    // Saved in the folder the export dialog opens in (A's home), by name:
    // Qt's own save dialog selects a folder that a typed path passes
    // through, and under load its Save button can be left reading "Open".
    const std::string exportedName = "Exported snippets.json";
    const std::string exported = a->typlark.home() + "/" + exportedName;

    {
        a->start();
        ASSERT_TRUE(a->wait("import sheet shown")) << a->log();
        screenshot("Import Snippets", "1-choosing");

        // 1. Preview on the Espanso card, then Import.
        ASSERT_TRUE(a->press("Import Snippets", "Preview")) << a->log();
        ASSERT_TRUE(a->wait("import preview: 3 snippets in 2 groups from espanso")) << a->log();
        screenshot("Import Snippets", "2-previewing");
        ASSERT_TRUE(a->press("Import Snippets", "Import *")) << a->log();
        ASSERT_TRUE(a->wait("imported Espanso: ")) << a->log();
        EXPECT_NE(a->log().find("\"backup\":\"2"), std::string::npos) << a->log();
        screenshot("Import Snippets", "3-done");
        const auto afterEspanso = groupNames(rootA);
        EXPECT_TRUE(contains(afterEspanso, "Espanso")) << a->log();
        EXPECT_TRUE(contains(afterEspanso, "greetings")) << a->log();

        // The imported abbreviations expand in a terminal.
        ASSERT_TRUE(a->wait("keystroke tap created")) << a->log();
        ASSERT_TRUE(a->press("Import Snippets", "Done")) << a->log();
        const std::string line = scratch + "/xterm.txt";
        const std::string screen = scratch + "/xterm.log";
        const std::string title = "typlark-import-e2e-" + std::to_string(::getpid());
        // The terminal logs what it shows: the expansion is on screen before
        // Return ends the line.
        ChildProcess xterm({"xterm", "-title", title, "-u8", "-l", "-lf", screen, "-e", TYPLARK_XTERM_TARGET, line});
        const auto window = waitForWindow(title, &xterm);
        ASSERT_TRUE(window);
        ASSERT_TRUE(focusWindow(*window));
        ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(line + ".focus"); }, 10s));
        auto user = platform::X11KeyInjector::open(nullptr, nullptr);
        ASSERT_TRUE(user);
        ASSERT_TRUE(user->typeText(":e2ehi", 2ms).ok());
        ASSERT_TRUE(user->pressKey(platform::keysym::space, 0, 2ms).ok());
        user->sync();
        ASSERT_TRUE(a->wait("\"outcome\":\"inserted\"", 15s)) << a->log();
        EXPECT_TRUE(waitUntil([&] { return readFile(screen).value_or("").find("Espanso") != std::string::npos; }, 10s))
            << readFile(screen).value_or("");
        // Where the Return goes, for a line that never comes.
        const auto focusedAtReturn = trimmed(run("xdotool getwindowfocus getwindowname").value_or("(none)"));
        ASSERT_TRUE(user->pressKey(platform::keysym::returnKey, 0, 2ms).ok());
        user->sync();
        std::string typed;
        waitUntil(
            [&] {
                typed = readFile(line).value_or("");
                return !typed.empty();
            },
            10s);
        EXPECT_EQ(typed.rfind("Hello from Espanso", 0), 0u)
            << "the line: \"" << typed << "\"; the screen: " << readFile(screen).value_or("")
            << "\nthe focus at Return: " << focusedAtReturn
            << "; now: " << trimmed(run("xdotool getwindowfocus getwindowname").value_or("(none)")) << "\n"
            << a->log();

        // 2. A CSV file typed into the file dialog.
        ASSERT_TRUE(a->press("Typlark", "Import…")) << a->log();
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto log = a->log();
                std::size_t n = 0;
                for (auto at = log.find("import sheet shown"); at != std::string::npos;
                     at = log.find("import sheet shown", at + 1)) {
                    ++n;
                }
                return n >= 2;
            },
            20s))
            << a->log();
        ASSERT_TRUE(a->press("Import Snippets", "Choose File…")) << a->log();
        ASSERT_TRUE(typeIntoDialog("Choose a snippet file", csv, "Open", [&] {
            return a->has("snippets in 1 groups from Team snippets.csv");
        })) << a->log();
        ASSERT_TRUE(a->press("Import Snippets", "Import *")) << a->log();
        // A plain table, no TextExpander macros in it: read as a CSV file.
        ASSERT_TRUE(a->wait("imported CSV: 2 added")) << a->log();
        EXPECT_TRUE(contains(groupNames(rootA), "Team snippets")) << a->log();
        ASSERT_TRUE(a->press("Import Snippets", "Done")) << a->log();

        // 3. Export in Typlark's format to a typed path.
        ASSERT_TRUE(a->press("Typlark", "Export…")) << a->log();
        ASSERT_TRUE(a->wait("export sheet shown")) << a->log();
        screenshot("Export Snippets", "4-export");
        ASSERT_TRUE(a->press("Export Snippets", "Export…")) << a->log();
        ASSERT_TRUE(typeIntoDialog("Export snippets", exportedName, "Save", [&] { return a->has("exported "); }))
            << a->log();
        EXPECT_NE(a->log().find("snippets as Typlark JSON"), std::string::npos) << a->log();
        ASSERT_TRUE(std::filesystem::exists(exported));
        screenshot("Export Snippets", "5-exported");
    }

    // 4. Library B imports the export: every exported group's file is A's.
    a.reset();
    {
        b->start();
        ASSERT_TRUE(b->wait("import sheet shown")) << b->log();
        ASSERT_TRUE(b->press("Import Snippets", "Choose File…")) << b->log();
        ASSERT_TRUE(typeIntoDialog("Choose a snippet file", exported, "Open", [&] {
            return b->has("from Exported snippets.json");
        })) << b->log();
        screenshot("Import Snippets", "6-typlark-preview");
        ASSERT_TRUE(b->press("Import Snippets", "Import *")) << b->log();
        ASSERT_TRUE(b->wait("imported Typlark: ")) << b->log();
    }
    b.reset();
    const auto document = nlohmann::json::parse(readFile(exported).value_or("{}"), nullptr, false);
    ASSERT_TRUE(document.is_object());
    const auto filesA = groupFiles(rootA);
    const auto filesB = groupFiles(rootB);
    ASSERT_EQ(document["payload"]["groups"].size(), filesA.size());
    for (const auto& group : document["payload"]["groups"]) {
        const std::string id = group.value("id", "");
        ASSERT_TRUE(filesA.contains(id)) << id;
        ASSERT_TRUE(filesB.contains(id)) << id;
        EXPECT_EQ(filesB.at(id), filesA.at(id)) << group.value("name", "");
    }
}

} // namespace
