// SPDX-License-Identifier: GPL-3.0-or-later
// What typlark meets and changes in the X server, through the real typlark
// on the test desktop:
//  - Caps Lock on, each engine forced in turn (paste, key events,
//    accessibility) in a GTK entry and a Qt field: the text comes out
//    exactly through the engine forced, with no fallback, and Caps Lock
//    stays on;
//  - a paste nobody reads (a GTK entry that never pastes), with Caps Lock
//    on and off and keys typed during the wait: the abbreviation typed back
//    and the text typed in its place leave nothing else;
//  - typlark killed (kill -9) in the middle of a long non-Latin insertion
//    as keys: the next start empties the spare keys it left mapped, and its
//    next non-Latin insertion as keys comes out exactly; a quit (SIGTERM)
//    right after an insertion leaves no key mapped.
//   scripts/test-desktop.sh ctest -R app_expansion_keyboard_state

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "DesktopHarness.h"
#include "KeyboardState.h"
#include "RunningTyplark.h"
#include "TargetWindow.h"
#include "TestLibrary.h"
#include "core/Unicode.h"
#include "platform/linux/X11KeyInjector.h"

// Last: its macros (None, Status) clash with names above.
#include <X11/Xlib.h>

using namespace typlark;
using namespace typlark::test;
using namespace std::chrono_literals;

namespace {

const std::string mixedCase = "Hello World, Ada";

// Greek, Cyrillic, CJK and arrows: far more characters the layout lacks
// than there are spare keys, so keys are remapped all along.
std::string nonLatin(int length)
{
    std::string text;
    for (int i = 0; static_cast<int>(core::unicode::graphemeCount(text)) < length; ++i) {
        const char32_t c = i % 11 == 10 ? U' '
            : i % 4 == 0                ? 0x4e00 + static_cast<char32_t>(i * 37 % 2000)
            : i % 4 == 1                ? 0x3b1 + static_cast<char32_t>(i % 24)
            : i % 4 == 2                ? 0x430 + static_cast<char32_t>(i % 32)
                                        : 0x2190 + static_cast<char32_t>(i % 8);
        text += core::unicode::fromUtf16(std::u16string(1, static_cast<char16_t>(c)));
    }
    return text;
}

struct Target {
    std::string name;
    std::vector<std::string> command; // TITLE and OUTPUT are replaced
    std::string appID;
};

std::vector<Target> guiTargets()
{
    return {
        {"gtk", {"/usr/bin/python3", TYPLARK_GTK_TARGET, "TITLE", "OUTPUT"}, "gtk_entry.py"},
        {"qt", {TYPLARK_QT_TARGET, "TITLE", "OUTPUT"}, "typlark_qt_target"},
    };
}

// A typlark whose library holds `snippets` (abbreviation -> text, case
// ignored), with `choice` forced for both targets.
std::unique_ptr<RunningTyplark> startTyplark(const std::string& name,
                                             const std::map<std::string, std::string>& snippets,
                                             core::InjectionChoice choice, std::map<std::string, std::string>* ids)
{
    auto typlark = std::make_unique<RunningTyplark>(TYPLARK_EXECUTABLE, name);
    TestLibrary library;
    library.group("Keyboard");
    for (const auto& [abbreviation, text] : snippets) {
        // Typed with Caps Lock on, the abbreviation comes in capitals.
        library.snippet(abbreviation, text).caseMode(core::CaseMode::ignore);
        (*ids)[abbreviation] = library.id(abbreviation);
    }
    EXPECT_TRUE(library.inUse()
                    .settings([&](core::Settings& s) {
                        for (const auto& target : guiTargets()) {
                            s.injectionOverrides[target.appID] = choice;
                        }
                    })
                    .write(typlark->root()));
    typlark->start();
    return typlark;
}

// The expansion records of a snippet, oldest first.
std::vector<nlohmann::json> expansionsOf(const RunningTyplark& typlark, const std::string& id)
{
    std::vector<nlohmann::json> out;
    std::istringstream lines(typlark.log());
    for (std::string line; std::getline(lines, line);) {
        const auto entry = nlohmann::json::parse(line, nullptr, false);
        if (entry.is_object() && entry.value("snippetID", "") == id) {
            out.push_back(entry);
        }
    }
    return out;
}

// The abbreviation and Tab as the keyboard types them: raw key presses 20 ms
// apart (no typing tool's own Caps Lock handling).
bool typeAbbreviation(const std::string& abbreviation)
{
    std::string keys = "semicolon";
    for (const char c : abbreviation) {
        keys += std::string(" ") + c;
    }
    return run("xdotool key --delay 20 " + keys + " Tab").has_value();
}

// The keycodes a typlark records on the root window as carrying characters
// of its own ("_TYPLARK_SPARE_KEYS_..."), read with xprop; each record's
// items are its window, a version, flags, then keycode and two keysyms.
std::vector<unsigned> recordedKeycodes()
{
    std::vector<unsigned> keycodes;
    std::istringstream lines(run("xprop -root | grep '^_TYPLARK_SPARE_KEYS_'").value_or(""));
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        std::vector<unsigned long> items;
        std::istringstream values(line.substr(eq + 1));
        for (std::string item; std::getline(values, item, ',');) {
            items.push_back(std::stoul(item, nullptr, 0));
        }
        for (std::size_t i = 3; i + 2 < items.size(); i += 3) {
            keycodes.push_back(static_cast<unsigned>(items[i]));
        }
    }
    return keycodes;
}

// Whether the server's keymap gives the keycode no symbol (asked on a
// connection of its own: Xlib keeps the keymap it read).
bool blank(unsigned keycode)
{
    const std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display) {
        return false;
    }
    int perKey = 0;
    KeySym* syms = XGetKeyboardMapping(display.get(), static_cast<KeyCode>(keycode), 1, &perKey);
    if (!syms) {
        return true;
    }
    const bool none = std::all_of(syms, syms + perKey, [](KeySym sym) { return sym == NoSymbol; });
    XFree(syms);
    return none;
}

class KeyboardStateEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
        }
        probe = platform::X11KeyInjector::open(nullptr, nullptr);
        ASSERT_TRUE(probe);
    }
    std::unique_ptr<platform::X11KeyInjector> probe;
};

} // namespace

// Caps Lock makes the V key type "V": the paste chord must still be the V
// key with Ctrl alone (with Shift added it pastes nothing in GTK or Qt, and
// the paste used to time out and type the abbreviation back).
TEST_F(KeyboardStateEndToEnd, CapsLockOnWithEachEngineForced)
{
    struct Engine {
        core::InjectionChoice choice;
        std::string strategy;
    };
    for (const auto& engine : {Engine{core::InjectionChoice::pasteboard, "Pasteboard"},
                               Engine{core::InjectionChoice::keyEvents, "KeyEvents"},
                               Engine{core::InjectionChoice::accessibility, "AXReplace"}}) {
        SCOPED_TRACE(engine.strategy);
        std::map<std::string, std::string> ids;
        const auto typlark = startTyplark("keyboard-caps-" + engine.strategy, {{"caps", mixedCase}}, engine.choice,
                                          &ids);
        ASSERT_TRUE(typlark->ready()) << typlark->log();
        for (const auto& target : guiTargets()) {
            SCOPED_TRACE(target.name);
            TargetWindow window(target.name, target.command, scratchDir("keyboard-caps-" + target.name),
                                "caps-" + engine.strategy);
            ASSERT_TRUE(window.window && window.focused) << window.title;
            CapsLockOn caps(*probe);
            ASSERT_TRUE(caps.on);
            const auto before = expansionsOf(*typlark, ids.at("caps")).size();
            ASSERT_TRUE(typeAbbreviation("caps"));
            EXPECT_EQ(window.waitForText(mixedCase, 30s), mixedCase);
            ASSERT_TRUE(waitUntil([&] { return expansionsOf(*typlark, ids.at("caps")).size() > before; }, 30s))
                << typlark->log();
            const auto record = expansionsOf(*typlark, ids.at("caps")).back();
            EXPECT_EQ(record.value("outcome", ""), "inserted") << record.dump();
            // The accessibility engine leaves a field it cannot edit to key
            // events; the others never fall back.
            if (engine.choice != core::InjectionChoice::accessibility) {
                EXPECT_EQ(record.value("strategy", ""), engine.strategy) << record.dump();
                EXPECT_FALSE(record.contains("reason") && !record["reason"].is_null()) << record.dump();
            }
            EXPECT_TRUE(probe->capsLockOn()) << "Caps Lock is the user's and stays on";
        }
    }
}

// A paste the window never reads: the abbreviation is typed back, and key
// events put the text in its place (accessibility, next in line with
// pasting forced, read the field before the keys typed back were in it). Nothing of the abbreviation is left,
// and keys the user typed during the wait stay after the text, with Caps
// Lock on and off.
TEST_F(KeyboardStateEndToEnd, APasteNobodyReadsLeavesTheTextAndTheKeysTypedMeanwhile)
{
    std::map<std::string, std::string> ids;
    const auto typlark = startTyplark("keyboard-nopaste", {{"sig7", mixedCase}}, core::InjectionChoice::pasteboard,
                                      &ids);
    ASSERT_TRUE(typlark->ready()) << typlark->log();
    for (const bool capsOn : {false, true}) {
        SCOPED_TRACE(capsOn ? "Caps Lock on" : "Caps Lock off");
        TargetWindow window("gtk", {"/usr/bin/python3", TYPLARK_GTK_TARGET, "TITLE", "OUTPUT", "nopaste"},
                            scratchDir("keyboard-nopaste-window"), capsOn ? "nopaste-caps" : "nopaste");
        ASSERT_TRUE(window.window && window.focused) << window.title;
        std::unique_ptr<CapsLockOn> caps;
        if (capsOn) {
            caps = std::make_unique<CapsLockOn>(*probe);
            ASSERT_TRUE(caps->on);
        }
        const auto before = expansionsOf(*typlark, ids.at("sig7")).size();
        ASSERT_TRUE(typeAbbreviation("sig7"));
        // Typed while the paste waits to be read.
        ASSERT_TRUE(run("xdotool key --delay 20 x y"));
        const std::string expected = mixedCase + (capsOn ? "XY" : "xy");
        EXPECT_EQ(window.waitForText(expected, 30s), expected) << typlark->log();
        ASSERT_TRUE(waitUntil([&] { return expansionsOf(*typlark, ids.at("sig7")).size() > before; }, 30s))
            << typlark->log();
        const auto record = expansionsOf(*typlark, ids.at("sig7")).back();
        // Key events, queued behind what was typed back, put the text in.
        EXPECT_EQ(record.value("outcome", ""), "inserted") << record.dump();
        EXPECT_EQ(record.value("strategy", ""), "KeyEvents") << record.dump();
        EXPECT_NE(record.dump().find("paste not consumed"), std::string::npos) << record.dump();
    }
}

// kill -9 in the middle of a long non-Latin insertion: what typlark mapped
// on spare keys stays in the server's keymap. The next start empties
// exactly those keys, so its own insertion as keys has every spare key and
// comes out exactly. A quit right after an insertion gives its keys back.
TEST_F(KeyboardStateEndToEnd, AKilledRunsKeysAreGivenBackAtTheNextStart)
{
    const auto longText = nonLatin(2000);
    const auto shortText = "Line one \u2192 " + nonLatin(200) + " \u2713";
    std::map<std::string, std::string> ids;
    const auto typlark = startTyplark("keyboard-killed", {{"nlong", longText}, {"nshort", shortText}},
                                      core::InjectionChoice::keyEvents, &ids);
    ASSERT_TRUE(typlark->ready()) << typlark->log();
    const auto gtk = guiTargets().front();
    {
        TargetWindow window(gtk.name, gtk.command, scratchDir("keyboard-killed-window"), "killed");
        ASSERT_TRUE(window.window && window.focused) << window.title;
        ASSERT_TRUE(typeAbbreviation("nlong"));
        // Under way: some of the text is in.
        ASSERT_TRUE(waitUntil([&] { return readFile(window.output).value_or("").size() > 300; }, 60s))
            << typlark->log();
        ASSERT_EQ(::kill(typlark->pid(), SIGKILL), 0);
        ASSERT_TRUE(waitUntil([&] { return typlark->exited(); }, 10s));
    }
    const auto left = recordedKeycodes();
    ASSERT_FALSE(left.empty()) << "the killed run recorded no key of its own";
    ASSERT_TRUE(std::any_of(left.begin(), left.end(), [](unsigned keycode) { return !blank(keycode); }))
        << "the killed run left no key mapped";

    const auto starts = typlark->count("keystroke tap created (active)");
    typlark->start();
    ASSERT_TRUE(waitUntil([&] { return typlark->count("keystroke tap created (active)") > starts; }, 60s))
        << typlark->log();
    for (const auto keycode : left) {
        EXPECT_TRUE(blank(keycode)) << "keycode " << keycode << " still carries the killed run's character";
    }
    {
        TargetWindow window(gtk.name, gtk.command, scratchDir("keyboard-after-kill-window"), "after-kill");
        ASSERT_TRUE(window.window && window.focused) << window.title;
        const auto before = expansionsOf(*typlark, ids.at("nshort")).size();
        ASSERT_TRUE(typeAbbreviation("nshort"));
        EXPECT_EQ(window.waitForText(shortText, 60s), shortText);
        ASSERT_TRUE(waitUntil([&] { return expansionsOf(*typlark, ids.at("nshort")).size() > before; }, 30s));
        EXPECT_EQ(expansionsOf(*typlark, ids.at("nshort")).back().value("outcome", ""), "inserted");
    }
    // Quit within the few seconds its keys stay mapped after a burst.
    const auto mapped = recordedKeycodes();
    ASSERT_EQ(::kill(typlark->pid(), SIGTERM), 0);
    ASSERT_TRUE(waitUntil([&] { return typlark->exited(); }, 30s));
    EXPECT_TRUE(recordedKeycodes().empty()) << "a quit leaves no record";
    for (const auto keycode : mapped) {
        EXPECT_TRUE(blank(keycode)) << "keycode " << keycode << " still carries a character after the quit";
    }
}
