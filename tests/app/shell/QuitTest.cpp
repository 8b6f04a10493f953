// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShellFixture.h"

#include <fstream>
#include <sstream>

using namespace typlark;

namespace {

class Quit : public test::ShellFixture {
protected:
    std::string settingsText() const
    {
        std::ifstream in(root() / "settings.json");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // A marker value that must appear, quoted, in settings.json once pending changes are flushed.
    const std::string prefix = "#+%";
    // Puts a file where the groups folder was, so every group write fails.
    void breakGroupsFolder()
    {
        std::filesystem::remove_all(root() / "groups");
        std::ofstream(root() / "groups") << "in the way";
    }
};

} // namespace

TEST_F(Quit, PendingChangesAreWrittenBeforeTheQuitRecord)
{
    auto& c = make();
    c.start();
    c.store().editSettings([this](core::Settings& s) { s.globalPrefix = prefix; });
    ASSERT_TRUE(c.store().hasPendingChanges()); // the debounce has not run
    // Quitting must flush the debounced settings change before writing the quit record.
    c.willTerminate();

    EXPECT_FALSE(c.store().hasPendingChanges());
    EXPECT_NE(settingsText().find("\"" + prefix + "\""), std::string::npos) << settingsText();
    EXPECT_EQ(messages().back(), "Typlark quit");
    // A successful flush never calls tellUser.
    EXPECT_TRUE(told.empty());

    // A repeated call adds no second quit record, so the count of "quit" entries stays at one.
    c.willTerminate(); // once only
    EXPECT_EQ(messagesOfKind("quit").size(), 1u);
}

TEST_F(Quit, AFailedSaveIsRecordedAndTheUserIsToldBeforeTheEnd)
{
    auto& c = make();
    c.start();
    breakGroupsFolder();
    c.store().add(c.store().newGroup("Unsaved"));
    c.willTerminate();

    // The fixture's tellUser returns told.size() < retriesWanted + 1, which is 1 < 1 with
    // retriesWanted 0, so the user is asked once and no retry follows.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("could not save your library"), std::string::npos) << told[0];
    const auto log = messages();
    ASSERT_GE(log.size(), 2u);
    // Checks that rfind with position 0 returns 0, meaning the next-to-last message starts with
    // "flush on quit: ".
    EXPECT_EQ(log[log.size() - 2].rfind("flush on quit: ", 0), 0u) << log[log.size() - 2];
    EXPECT_EQ(log.back(), "Typlark quit");
}

TEST_F(Quit, TheUserMayTryAgainAndTheSecondSaveWrites)
{
    std::size_t calls = 0;
    auto o = options();
    // The user frees the way, then answers "Try Again".
    o.tellUser = [&](const QString&) {
        ++calls;
        std::filesystem::remove(root() / "groups");
        std::filesystem::create_directories(root() / "groups");
        return true;
    };
    controller = std::make_unique<app::AppController>(core::StoreLayout(root()), o);
    controller->start();
    breakGroupsFolder();
    controller->store().add(controller->store().newGroup("Unsaved"));
    controller->willTerminate();

    EXPECT_EQ(calls, 1u);
    // Only the first, failed attempt leaves an error record.
    EXPECT_EQ(messagesOfKind("error").size(), 1u);
    EXPECT_FALSE(controller->store().hasPendingChanges());
    EXPECT_EQ(messages().back(), "Typlark quit");
}

TEST_F(Quit, SessionEndWritesWhatIsPending)
{
    auto& c = make();
    c.start();
    c.store().editSettings([this](core::Settings& s) { s.globalPrefix = prefix; });
    // saveNow writes at once, without waiting for the debounce that the scheduler would run.
    c.saveNow();
    EXPECT_FALSE(c.store().hasPendingChanges());
    EXPECT_NE(settingsText().find("\"" + prefix + "\""), std::string::npos);
}
