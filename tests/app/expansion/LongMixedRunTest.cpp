// SPDX-License-Identifier: GPL-3.0-or-later
// Hundreds of expansions through the real typlark, mixed as a day's use
// mixes them: accessibility into a GTK entry, a GTK text view and a Qt
// field, key events into xterm and into a Qt field, paste into a GTK entry,
// Ctrl+Z right after, the fill-in form, accented and non-Latin text; typed
// at 8-60 ms a key with the next keys arriving while the expansion runs.
// Every text must come out exact and typlark must live to the end. Faults
// that need many turns to show (a heap corrupted a little each time, a race
// between threads) show here, above all under scripts/sanitize.sh, which
// runs it under AddressSanitizer and ThreadSanitizer.
//   TYPLARK_LONG_RUN_ROUNDS=400 scripts/test-desktop.sh ctest -R app_expansion_long_run
// Without TYPLARK_LONG_RUN_ROUNDS it skips, so a test selection that happens
// to match its name stays quick (label "long": scripts/test.sh leaves it
// out as well). TYPLARK_LONG_RUN_SEED
// repeats an earlier run's key timing; TYPLARK_LONG_RUN_WAIT is how many
// seconds a round waits for its text (20).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <thread>

#include "DesktopHarness.h"
#include "RunningTyplark.h"
#include "TargetWindow.h"
#include "TestLibrary.h"
#include "UserKeyboard.h"
#include "platform/KeyInjector.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/X11ActiveApp.h"

using namespace typlark;
using namespace typlark::test;
using namespace std::chrono_literals;

namespace {

constexpr UserKeyboard::KeySym controlKey = 0xffe3; // Control_L

const std::string signature = "Best regards, Ada";
const std::string accented = "Café naïve façade → ✓ Grüße";
const std::string twoLines = "First line\nSecond line";

// 2,000 characters, a fifth of them on no key of the layout.
std::string longText()
{
    const std::string words[] = {"The quick ", "fox → ", "naïve ", "✓ done ", "漢字 ", "jumps 0123 ", "👩‍💻 "};
    std::string text;
    std::size_t characters = 0;
    for (std::size_t i = 0; characters < 2000; ++i) {
        for (const char c : words[i % std::size(words)]) {
            if (characters == 2000) {
                break;
            }
            text += c;
            characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }
    }
    // Never end inside a character.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0xC0) {
        text.pop_back();
    }
    return text;
}

enum class Field { gtkEntry, gtkView, qt, qtKeys, xterm, paste };

struct FieldSpec {
    Field field;
    std::string name;
    std::vector<std::string> command; // TITLE and OUTPUT are replaced
    // A terminal cannot be emptied: its reader appends each line.
    bool terminal = false;
};

// Paste and key events into windows that would take accessibility: copies
// of the targets under names of their own, with an injection override.
constexpr const char* pasteName = "gtk_paste.py";
constexpr const char* qtKeysName = "typlark_qt_keys";

std::vector<FieldSpec> fieldSpecs(const std::string& dir)
{
    const auto linked = [&](const std::string& target, const std::string& name) {
        const auto link = dir + "/" + name;
        std::filesystem::create_symlink(target, link);
        return link;
    };
    return {
        {Field::gtkEntry, "gtk-entry", {"/usr/bin/python3", TYPLARK_GTK_TARGET, "TITLE", "OUTPUT"}},
        {Field::gtkView, "gtk-view", {"/usr/bin/python3", TYPLARK_GTK_TARGET, "TITLE", "OUTPUT", "textview"}},
        {Field::qt, "qt", {TYPLARK_QT_TARGET, "TITLE", "OUTPUT"}},
        {Field::qtKeys, "qt-keys", {linked(TYPLARK_QT_TARGET, qtKeysName), "TITLE", "OUTPUT"}},
        // Cooked mode: the line discipline applies BackSpace, cat gets lines.
        // (TargetWindow names its output after the field.)
        {Field::xterm,
         "xterm",
         {"xterm", "-title", "TITLE", "-u8", "-e", "/bin/sh", "-c",
          "stty iutf8; printf ready > '" + dir + "/xterm.txt.focus'; exec cat >> '" + dir + "/xterm.txt'"},
         true},
        {Field::paste, "paste", {"/usr/bin/python3", linked(TYPLARK_GTK_TARGET, pasteName), "TITLE", "OUTPUT"}},
    };
}

enum class Act {
    // The abbreviation, Tab and more words right behind, as one typist's run.
    typeOn,
    // The abbreviation and Tab, then Ctrl+Z once the undo window is open.
    undo,
    // The form's abbreviation and Tab, a name typed into the form, Return.
    form,
    // Words around the abbreviation at 8 ms a key.
    fast,
};

struct Round {
    Field field;
    std::string abbreviation;
    Act act;
};

// One turn of the mix; the run repeats it.
const std::vector<Round>& mix()
{
    static const std::vector<Round> rounds = {
        {Field::gtkEntry, "sig", Act::typeOn}, {Field::gtkEntry, "sig", Act::undo},
        {Field::qt, "uni", Act::typeOn},       {Field::qt, "sig", Act::undo},
        {Field::gtkView, "two", Act::typeOn},  {Field::xterm, "sig", Act::typeOn},
        {Field::xterm, "uni", Act::typeOn},    {Field::paste, "sig", Act::typeOn},
        {Field::paste, "uni", Act::undo},      {Field::gtkEntry, "form", Act::form},
        {Field::qtKeys, "sig", Act::typeOn},   {Field::gtkView, "uni", Act::undo},
        {Field::xterm, "sig", Act::undo},      {Field::gtkEntry, "uni", Act::typeOn},
        {Field::qtKeys, "uni", Act::undo},     {Field::gtkEntry, "sig", Act::fast},
        {Field::xterm, "long", Act::typeOn},   {Field::qt, "sig", Act::fast},
        {Field::gtkView, "long", Act::typeOn}, {Field::qtKeys, "long", Act::typeOn},
        {Field::paste, "long", Act::undo},     {Field::xterm, "sig", Act::fast},
    };
    return rounds;
}

std::string expansionOf(const std::string& abbreviation)
{
    static const std::map<std::string, std::string> texts = {
        {"sig", signature}, {"uni", accented}, {"two", twoLines}, {"long", longText()}};
    return texts.at(abbreviation);
}

void makeLibrary(const std::string& root)
{
    ASSERT_TRUE(TestLibrary()
                    .snippet("sig", signature)
                    .snippet("uni", accented)
                    .snippet("two", twoLines)
                    .snippet("long", longText())
                    .snippet("form", "Dear {Name},")
                    .inUse()
                    .settings([](core::Settings& s) {
                        s.undoSeconds = 30;
                        s.injectionOverrides[pasteName] = core::InjectionChoice::pasteboard;
                        s.injectionOverrides[qtKeysName] = core::InjectionChoice::keyEvents;
                    })
                    .write(root));
}

// 0: not asked for.
int roundsWanted()
{
    const char* wanted = std::getenv("TYPLARK_LONG_RUN_ROUNDS");
    return wanted ? std::max(0, std::atoi(wanted)) : 0;
}

// How long a round waits for its text (longer under valgrind).
std::chrono::milliseconds waitWanted()
{
    if (const char* wanted = std::getenv("TYPLARK_LONG_RUN_WAIT"); wanted && std::atoi(wanted) > 0) {
        return std::chrono::seconds(std::atoi(wanted));
    }
    return 20s;
}

unsigned seedWanted()
{
    if (const char* seed = std::getenv("TYPLARK_LONG_RUN_SEED"); seed && *seed) {
        return static_cast<unsigned>(std::strtoul(seed, nullptr, 10));
    }
    return std::random_device{}();
}

class LongMixedRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
        }
        if (roundsWanted() == 0) {
            GTEST_SKIP() << "runs when TYPLARK_LONG_RUN_ROUNDS asks for a number of rounds";
        }
        typlark = std::make_unique<RunningTyplark>(TYPLARK_EXECUTABLE, "long-mixed-run");
        makeLibrary(typlark->root());
        TyplarkStart how;
        // Under valgrind or a sanitizer typlark starts slowly.
        how.within = 300s;
        ASSERT_TRUE(typlark->start(how)) << "typlark never started its keyboard listener:\n" << typlark->log();
        // The desktop's own keyboard, as a person's keys arrive: another
        // device than the one Typlark types through.
        user = UserKeyboard::open();
        ASSERT_TRUE(user) << "the test desktop has no keyboard of its own";
        active = platform::X11ActiveApp::open(
            nullptr, platform::DesktopEntries(platform::DesktopEntries::standardDirectories()));
        ASSERT_TRUE(active);
        const auto dir = scratchDir("long-mixed-run-fields");
        for (const auto& spec : fieldSpecs(dir)) {
            auto window = std::make_unique<TargetWindow>(spec.name, spec.command, dir, "typlark-long");
            ASSERT_TRUE(window->focused) << spec.name << " never got keyboard focus";
            windows[spec.field] = {spec, std::move(window), ""};
            focused = spec.field;
        }
    }

    struct Open {
        FieldSpec spec;
        std::unique_ptr<TargetWindow> window;
        // A terminal's output so far.
        std::string soFar;
    };

    // Gives the field keyboard focus and waits until it knows.
    bool focus(Open& open)
    {
        if (focused == open.spec.field) {
            return true;
        }
        focused.reset();
        auto& window = *open.window;
        if (open.spec.terminal) {
            if (!focusWindow(*window.window)) {
                return false;
            }
        } else {
            std::filesystem::remove(window.output + ".focus");
            if (!focusWindow(*window.window)
                || !waitUntil([&] { return std::filesystem::exists(window.output + ".focus"); }, 20s)) {
                return false;
            }
        }
        focused = open.spec.field;
        return true;
    }

    // Empties a field and waits until it is.
    bool clear(Open& open)
    {
        // A field already empty gets no "clear": one still on its way would
        // empty the field again after the round's keys.
        if (open.spec.terminal || readFile(open.window->output).value_or("").empty()) {
            return true;
        }
        open.window->process.send("clear");
        return open.window->waitForText("", 20s).empty();
    }

    // Keys as a person types them: 8 to 60 ms apart, whatever runs.
    void typeByHand(const std::string& keys, int fastest = 8, int slowest = 60)
    {
        std::uniform_int_distribution<int> gap(fastest, slowest);
        for (const char key : keys) {
            user->tap(key == '\t'       ? platform::keysym::tab
                          : key == '\r' ? platform::keysym::returnKey
                                        : UserKeyboard::KeySym(static_cast<unsigned char>(key)));
            user->sync();
            std::this_thread::sleep_for(std::chrono::milliseconds(gap(random)));
        }
    }

    // Expansions and undos typlark has logged an outcome for.
    std::size_t outcomes() const { return typlark->count("\"outcome\":\""); }

    // The field's text once it is `expected`; for a short burst, once
    // typlark has logged more than `outcomesBefore` outcomes, also what
    // stayed the same for a while (a wrong text no key is still changing;
    // a target busy with thousands of keys writes nothing until it is
    // through, so a long burst waits for the whole text); at the time
    // limit, what it was then.
    std::string waitFor(Open& open, const std::string& expected, std::size_t outcomesBefore, bool longBurst)
    {
        const auto whole = open.soFar + expected;
        std::string text;
        auto changedAt = std::chrono::steady_clock::now();
        waitUntil(
            [&] {
                auto now = readFile(open.window->output).value_or("");
                if (now != text) {
                    text = std::move(now);
                    changedAt = std::chrono::steady_clock::now();
                }
                return text == whole
                    || (!longBurst && std::chrono::steady_clock::now() - changedAt > 1500ms
                        && outcomes() > outcomesBefore);
            },
            longBurst ? 3 * limit : limit, 50ms);
        if (open.spec.terminal) {
            // What came, whatever it was, is where the next line starts.
            open.soFar = text;
            return text.substr(std::min(text.size(), whole.size() - expected.size()));
        }
        return text;
    }

    bool typlarkIsOurs() const
    {
        const auto front = active->frontmost();
        return front && front->pid == typlark->pid();
    }

    // One round; the text it left, and what it should have.
    std::pair<std::string, std::string> play(const Round& round)
    {
        auto& open = windows.at(round.field);
        const bool terminal = open.spec.terminal;
        const std::string lineEnd = terminal ? "\r" : "";
        const std::string typed = ";" + round.abbreviation;
        const auto before = outcomes();
        const bool longBurst = round.abbreviation == "long";
        switch (round.act) {
        case Act::typeOn: {
            typeByHand(typed + "\t" + " ok" + lineEnd);
            const auto expected = expansionOf(round.abbreviation) + " ok" + (terminal ? "\n" : "");
            return {waitFor(open, expected, before, longBurst), expected};
        }
        case Act::undo: {
            const auto holds = typlark->count("Ctrl+Z held for undo");
            typeByHand(typed + "\t");
            if (!terminal) {
                const auto expanded = expansionOf(round.abbreviation);
                if (const auto text = waitFor(open, expanded, before, longBurst); text != expanded) {
                    return {text, expanded};
                }
            }
            if (!waitUntil([&] { return typlark->count("Ctrl+Z held for undo") > holds; }, limit, 50ms)) {
                return {"(the undo window never opened)", typed};
            }
            const auto beforeUndo = outcomes();
            user->press(controlKey);
            user->tap(platform::keysym::z);
            user->release(controlKey);
            user->sync();
            if (!waitUntil([&] { return outcomes() > beforeUndo; }, limit, 50ms)) {
                return {"(the undo never ended)", typed};
            }
            typeByHand(lineEnd);
            const auto expected = typed + (terminal ? "\n" : "");
            return {waitFor(open, expected, beforeUndo, longBurst), expected};
        }
        case Act::fast: {
            typeByHand("see " + typed + "\t" + " now" + lineEnd, 8, 8);
            const auto expected = "see " + expansionOf(round.abbreviation) + " now" + (terminal ? "\n" : "");
            return {waitFor(open, expected, before, longBurst), expected};
        }
        case Act::form: {
            typeByHand(typed + "\t");
            if (!waitUntil([&] { return typlarkIsOurs(); }, limit, 50ms)) {
                return {"(the fill-in form never took the keyboard)", "Dear Zed,"};
            }
            typeByHand("Zed\r");
            const auto expected = std::string("Dear Zed,") + (terminal ? "\n" : "");
            return {waitFor(open, expected, before, longBurst), expected};
        }
        }
        return {};
    }

    std::unique_ptr<RunningTyplark> typlark;
    std::unique_ptr<UserKeyboard> user;
    std::unique_ptr<platform::X11ActiveApp> active;
    std::map<Field, Open> windows;
    // The field that has the keyboard focus.
    std::optional<Field> focused;
    std::mt19937 random;
    const std::chrono::milliseconds limit = waitWanted();
};

} // namespace

TEST_F(LongMixedRun, EveryExpansionComesOutExactAndTyplarkLivesToTheEnd)
{
    const int rounds = roundsWanted();
    const unsigned seed = seedWanted();
    random.seed(seed);
    std::cout << rounds << " rounds, key timing seed " << seed << std::endl;
    int wrong = 0;
    for (int i = 0; i < rounds; ++i) {
        // Now and then the user switches between a US and a German layout.
        if (i % 50 == 25) {
            ASSERT_TRUE(run(std::string("setxkbmap ") + (i % 100 == 25 ? "de" : "us")));
        }
        const auto& round = mix()[static_cast<std::size_t>(i) % mix().size()];
        auto& open = windows.at(round.field);
        ASSERT_TRUE(focus(open)) << "round " << i << ": " << open.spec.name << " did not take the focus";
        ASSERT_TRUE(clear(open)) << "round " << i << ": " << open.spec.name << " did not empty";
        const auto [text, expected] = play(round);
        ASSERT_FALSE(typlark->exited()) << "typlark ended in round " << i << " (" << open.spec.name << ", ;"
                                        << round.abbreviation << ")\n"
                                        << typlark->log();
        if (text != expected) {
            ++wrong;
            ADD_FAILURE() << "round " << i << ": " << open.spec.name << ", ;" << round.abbreviation << "\n"
                          << "  expected \"" << expected << "\"\n"
                          << "  got      \"" << text << "\"";
            // A form left open would take the next round's keys.
            if (!open.spec.terminal) {
                user->tap(platform::keysym::escape);
                user->sync();
            }
        }
    }
    std::cout << rounds - wrong << " of " << rounds << " rounds exact" << std::endl;
    ASSERT_TRUE(run("setxkbmap us"));
}
