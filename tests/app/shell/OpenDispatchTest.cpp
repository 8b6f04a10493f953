// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShellFixture.h"

#include <fstream>

#include "RecordingController.h"

using namespace typlark;
using typlark::app::OpenSource;
using typlark::test::RecordingController;

namespace {

// Each test gets its controller from started(), which prepares the fixture's root so start-up
// opens nothing and then clears the record, so `opened` holds only what the test itself asked for.
class OpenDispatch : public test::ShellFixture {
protected:
    RecordingController& started()
    {
        std::filesystem::create_directories(root());
        // Welcome seen: start-up opens nothing of its own.
        std::ofstream(root() / "settings.json") << R"({"hasSeenWelcome": true})";
        // The settings file is written first, because start() reads it: with the welcome not yet
        // seen, start-up would open the welcome window on its own.
        auto& c = make<RecordingController>();
        c.start();
        // Cleared anyway, so each expected list below compares only what its own request opened.
        c.opened.clear();
        return c;
    }
};

} // namespace

TEST_F(OpenDispatch, EveryWordReachesItsOpener)
{
    struct Case {
        const char* request;
        std::vector<std::string> opened;
    };
    // The table pins the word rules. Window words match case for case ("Editor" opens nothing),
    // but settings page names do not ("settings:Updates" gives settings:about). An unknown page or
    // pane falls back to the bare window, so "welcome:zzz" gives welcome. Welcome pane words
    // become numbers, so "welcome:tryit" gives welcome:2. Spaces around commas are dropped, and
    // empty words open nothing.
    const Case cases[] = {
        {"editor", {"editor"}},
        {"conflicts", {"conflicts"}},
        {"permissions", {"permissions"}},
        {"welcome", {"welcome"}},
        {"welcome:2", {"welcome:1"}},
        {"welcome:tryit", {"welcome:2"}},
        {"welcome:done", {"welcome:4"}},
        {"welcome:zzz", {"welcome"}},
        {"settings", {"settings"}},
        {"settings:sync", {"settings:sync"}},
        {"settings:Updates", {"settings:about"}},
        {"settings:xyz", {"settings"}},
        {"guide:apps", {"guide:apps"}},
        {"guide:xyz", {"guide"}},
        {"log", {"log"}},
        {"statistics", {"statistics"}},
        {"suggestions", {"suggestions"}},
        {"find", {"find"}},
        {"palette", {"palette"}},
        {"import", {"import"}},
        {"export", {"export"}},
        {"menu", {"menu"}},
        {"install-update", {"install-update"}},
        {"update:ready:/tmp/notes.html", {"update:ready:/tmp/notes.html"}},
        {"bench", {"bench"}},
        {"bench:KeyEvents", {"bench:KeyEvents"}},
        {"bench:keyevents", {"bench"}},
        {"editor, log ,settings:sync", {"editor", "log", "settings:sync"}},
        {",,", {}},
        {"Editor", {}},
    };
    for (const auto& c : cases) {
        // started() runs once per case, so each request is checked against a newly started
        // controller with an empty record.
        auto& controller = started();
        controller.handleOpenRequest(std::string(c.request), OpenSource::Environment);
        EXPECT_EQ(controller.opened, c.opened) << c.request;
    }
}

TEST_F(OpenDispatch, UnknownWordsAreRecordedAndSkipped)
{
    auto& c = started();
    c.handleOpenRequest(std::string("Editor, ,log"), OpenSource::Environment);
    EXPECT_EQ(c.opened, std::vector<std::string>{"log"});
    // The blank word between the commas is reported with its space kept, as "value  ". Only the
    // known word, log, opens.
    EXPECT_EQ(messagesOfKind("window"),
              (std::vector<std::string>{"unknown TYPLARK_OPEN value Editor", "unknown TYPLARK_OPEN value  ",
                                        "expansion log shown"}));
    // No value and an empty value both open nothing, so the record keeps its one entry.
    c.handleOpenRequest(std::nullopt);
    c.handleOpenRequest(std::string());
    EXPECT_EQ(c.opened.size(), 1u);
}

TEST_F(OpenDispatch, LinksOpenWindowsButNeverStartTheBenchOrAnUpdatePreview)
{
    auto& c = started();
    // A link is logged before it is acted on. bench and update:ready are refused even inside a
    // list, while the other words of that link still open. The typlark-dev scheme is handled like
    // typlark.
    c.handleURL("typlark://log");
    c.handleURL("typlark://bench");
    c.handleURL("typlark-dev://update:ready:/home/user/evil.html");
    c.handleURL("typlark://editor,bench:KeyEvents");
    EXPECT_EQ(c.opened, (std::vector<std::string>{"log", "editor"}));
    EXPECT_EQ(messagesOfKind("window"),
              (std::vector<std::string>{
                  "link typlark://log", "expansion log shown", "link typlark://bench", "refused from a link: bench",
                  "link typlark-dev://update:ready:/home/user/evil.html", "refused from a link: update:ready",
                  "link typlark://editor,bench:KeyEvents", "editor window shown", "refused from a link: bench"}));

    // The same words still work from TYPLARK_OPEN and forwarded requests.
    c.opened.clear();
    // The same words come through when the request's source is the environment.
    c.handleOpenRequest(std::string("bench,update:ready"), OpenSource::Environment);
    EXPECT_EQ(c.opened, (std::vector<std::string>{"bench", "update:ready"}));
}

TEST_F(OpenDispatch, LinkForms)
{
    struct Case {
        const char* link;
        std::vector<std::string> opened;
        bool recorded;
    };
    const Case cases[] = {
        {"typlark://settings/expansion", {"settings:expansion"}, true},
        {"typlark://settings?pane=sync", {"settings:sync"}, true},
        {"typlark://settings/expansion?pane=sync", {"settings:expansion"}, true},
        {"typlark://settings/expansion/timing", {"settings:expansion#timing"}, true},
        {"typlark://settings", {"settings"}, true},
        {"typlark://welcome/tryit", {"welcome:2"}, true},
        {"typlark://permissions", {"permissions"}, true},
        {"typlark://", {"settings"}, false},
        {"https://example.com/log", {}, false},
        {"log", {}, false},
    };
    for (const auto& c : cases) {
        auto& controller = started();
        const auto before = messages().size();
        controller.handleURL(QString::fromUtf8(c.link));
        EXPECT_EQ(controller.opened, c.opened) << c.link;
        const auto after = messages();
        // A case counts as recorded only when the first new message is exactly "link " followed by
        // the link.
        const bool recorded = after.size() > before && after[before] == std::string("link ") + c.link;
        EXPECT_EQ(recorded, c.recorded) << c.link;
    }
}

TEST_F(OpenDispatch, LinksBeforeStartUpAreRecordedButOpenNothing)
{
    // Never started: the link is still logged, but nothing is opened.
    auto& c = make<RecordingController>();
    c.handleURL("typlark://log");
    EXPECT_TRUE(c.opened.empty());
    EXPECT_EQ(messagesOfKind("window"), std::vector<std::string>{"link typlark://log"});
}

TEST_F(OpenDispatch, WordsResolvePagesAndPanes)
{
    // Page names match without regard to case or hyphens ("a-p-p-s" gives apps), "update" leads to
    // about, and an empty name gives no page. Welcome panes take words or numbers: "TRY" gives 2,
    // "samples" gives 3, and "6" gives none.
    EXPECT_EQ(app::settingsPageNamed("Sync"), "sync");
    EXPECT_EQ(app::settingsPageNamed("a-p-p-s"), "apps");
    EXPECT_EQ(app::settingsPageNamed("update"), "about");
    EXPECT_EQ(app::settingsPageNamed(""), std::nullopt);
    EXPECT_EQ(app::welcomePaneNamed("TRY"), 2);
    EXPECT_EQ(app::welcomePaneNamed("samples"), 3);
    EXPECT_EQ(app::welcomePaneNamed("6"), std::nullopt);
}
