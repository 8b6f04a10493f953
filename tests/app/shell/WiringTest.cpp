// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShellFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QSignalSpy>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "app/common/LibraryRow.h"
#include "app/menubar/MenuBarState.h"
#include "app/windows/WindowRegistry.h"
#include "platform/fake/FakeColorSchemeSource.h"
#include "platform/fake/FakeFileManager.h"
#include "platform/fake/FakePermissionProbe.h"
#include "ui/AppearanceMonitor.h"

using namespace typlark;
using app::MenuBarState;

namespace {

class Wiring : public test::ShellFixture {
protected:
    // Builds the controller through the fixture and starts it, for tests that only need a running
    // controller.
    app::AppController& started()
    {
        auto& c = make();
        c.start();
        return c;
    }
};

} // namespace

// derive() takes the first state that holds: a missing permission, then secure input, then
// expansion off, else normal.
TEST(MenuBarStateDerivation, FirstConditionThatHoldsWins)
{
    struct Case {
        bool permissions, secure;
        const char* holder;
        bool expansion;
        MenuBarState expected;
        const char* word;
    };
    const Case cases[] = {
        {false, true, "Terminal", false, MenuBarState::permissionMissing(), "permission-missing"},
        {true, true, "", false, MenuBarState::secureInputHeldBy("an app"), "secure-input"},
        {true, true, "Terminal", true, MenuBarState::secureInputHeldBy("Terminal"), "secure-input"},
        {true, false, "", false, MenuBarState::disabled(), "disabled"},
        {true, false, "", true, MenuBarState::normal(), "normal"},
    };
    for (const auto& c : cases) {
        const auto state = MenuBarState::derive(c.permissions, c.secure, c.holder, c.expansion);
        EXPECT_EQ(state, c.expected) << c.word;
        EXPECT_EQ(state.word(), c.word);
    }
}

TEST_F(Wiring, PermissionChangesAreRecordedOnce)
{
    auto& c = started();
    using R = app::AppController::PermissionReport;
    const std::vector<R> all{
        {"Input Monitoring", "granted"}, {"Accessibility", "not-granted"}, {"Send Keystrokes", "granted"}};
    // The first report logs all three entries; the identical second one logs nothing. Only the
    // third call, where Accessibility reads granted, returns true, and it logs just that one
    // changed line.
    EXPECT_FALSE(c.permissionsReported(all, "Accessibility"));
    EXPECT_FALSE(c.permissionsReported(all, "Accessibility"));
    EXPECT_TRUE(c.permissionsReported(
        {{"Input Monitoring", "granted"}, {"Accessibility", "granted"}, {"Send Keystrokes", "granted"}},
        "Accessibility"));
    // A permission event's text is logged as it is, after the reports.
    c.permissionEvent("Accessibility was granted.");
    EXPECT_EQ(
        messagesOfKind("permission"),
        (std::vector<std::string>{"Input Monitoring: granted", "Accessibility: not-granted", "Send Keystrokes: granted",
                                  "Accessibility: granted", "Accessibility was granted."}));
}

TEST_F(Wiring, SecureInputReleaseRecordsHowLongItWasHeld)
{
    auto& c = started();
    // The holder's name and process id are kept from the moment it turns on.
    c.secureInputChanged(true, std::string("Terminal"), 4242, "focus");
    // Held for 2.6 s: the release message says 2 seconds while the heldSeconds field is 3.
    clock.advance(std::chrono::milliseconds(2600));
    c.secureInputChanged(false, std::nullopt, std::nullopt, "focus");
    const auto entries = c.recorder().entries(std::set<core::FlightKind>{core::FlightKind::menu});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["message"], "Secure Input released after 2 seconds");
    EXPECT_EQ(entries[0]["heldSeconds"], 3);
    EXPECT_EQ(entries[0]["holder"], "Terminal");
    // The start time is cleared once the hold is released.
    EXPECT_FALSE(c.lastSecureInputStart().has_value());

    // Off without an earlier on: only the secure-input record.
    c.secureInputChanged(false, std::nullopt, std::nullopt, "focus");
    EXPECT_EQ(c.recorder().entries(std::set<core::FlightKind>{core::FlightKind::menu}).size(), 1u);
    // Three secure-input records, one for each call: on, off, and the unmatched off.
    EXPECT_EQ(messagesOfKind("secure-input").size(), 3u);
}

TEST_F(Wiring, HolderNamesComeFromTheNewestNamedRecord)
{
    auto& c = started();
    // Records named only "pid 77" do not count as names.
    c.recorder().secureInput(true, std::string("pid 77"), 77, "focus");
    EXPECT_EQ(c.nameFromHistory(77), std::nullopt);
    c.recorder().secureInput(true, std::string("Firefox"), 77, "focus");
    c.recorder().secureInput(true, std::string("pid 77"), 77, "focus");
    c.recorder().secureInput(true, std::string("Terminal"), 78, "focus");
    // For 77 the newest record is unnamed, so the newer named one before it, "Firefox", is used.
    EXPECT_EQ(c.nameFromHistory(77), "Firefox");
    EXPECT_EQ(c.nameFromHistory(78), "Terminal");
    // A process with no record gives nothing.
    EXPECT_EQ(c.nameFromHistory(79), std::nullopt);
}

TEST_F(Wiring, CompetitorIsRecordedAndKeptInTheState)
{
    auto& c = started();
    c.textExpanderChanged(true);
    EXPECT_TRUE(c.recorder().state().textExpanderRunning);
    c.textExpanderChanged(false);
    EXPECT_FALSE(c.recorder().state().textExpanderRunning);
    EXPECT_EQ(
        messagesOfKind("menu"),
        (std::vector<std::string>{"Another text expander is running beside Typlark", "Another text expander quit"}));
}

TEST_F(Wiring, TheFirstPermissionWindowIsRememberedInTheSettings)
{
    // A fake probe makes the controller build its permission window.
    permissionProbe = [] { return std::make_unique<platform::FakePermissionProbe>(); };
    auto& c = started();
    ASSERT_NE(c.permissions(), nullptr);
    EXPECT_FALSE(c.store().settings().hasShownPermissions);
    c.showPermissions();
    EXPECT_TRUE(c.store().settings().hasShownPermissions);
    // Written by the store's own save, like any other setting.
    scheduler.advance(std::chrono::seconds(5));
    std::ifstream file(root() / "settings.json");
    // Reads the whole saved file into one string.
    const std::string saved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find("\"hasShownPermissions\": true"), std::string::npos) << saved;
    c.showPermissions();
    EXPECT_TRUE(c.store().settings().hasShownPermissions);
    const auto shown = messagesOfKind("window");
    // The flag is set once, but each showing is logged, so two showings give two messages.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "permission window shown"), 2);
}

TEST_F(Wiring, ExpansionSwitchRecordsOnlyChangesAndUpdatesTheState)
{
    auto& c = started();
    QSignalSpy refreshed(&c, &app::AppController::menuBarStateChanged);
    // Setting the value it already has records nothing and emits no menuBarStateChanged.
    c.setExpansionEnabled(true); // already on
    EXPECT_TRUE(messagesOfKind("menu").empty());
    EXPECT_EQ(refreshed.count(), 0);
    c.setExpansionEnabled(false);
    EXPECT_EQ(c.recorder().state().menuBarState, "disabled");
    EXPECT_FALSE(c.recorder().state().expansionEnabled);
    c.setExpansionEnabled(true);
    EXPECT_EQ(c.recorder().state().menuBarState, "normal");
    EXPECT_EQ(messagesOfKind("menu"), (std::vector<std::string>{"expansion turned off", "expansion turned on"}));
    // Each real change emits the signal once: two changes, two emissions.
    EXPECT_EQ(refreshed.count(), 2);
}

TEST_F(Wiring, TaskbarSwitchMirrorsIntoTheDefaults)
{
    auto& c = started();
    c.setShowInDock(false);
    EXPECT_TRUE(c.windows()->accessory());
    EXPECT_FALSE(app::WindowRegistry::readShowInDock(c.defaults()));
    // The repeated false is not logged, so only two menu messages remain.
    c.setShowInDock(false);
    c.setShowInDock(true);
    EXPECT_FALSE(c.windows()->accessory());
    EXPECT_TRUE(app::WindowRegistry::readShowInDock(c.defaults()));
    EXPECT_EQ(messagesOfKind("menu"),
              (std::vector<std::string>{"hidden from the taskbar and the app switcher",
                                        "shown in the taskbar and the app switcher"}));
}

TEST_F(Wiring, RestoringABackupBringsTheLibraryBack)
{
    auto& c = started();
    // A snapshot taken before the library and settings are changed.
    const auto backup = c.backups().snapshot("test", "1");
    ASSERT_TRUE(backup.ok());
    const auto groupsBefore = c.store().groups().size();
    c.store().add(c.store().newGroup("After the backup"));
    c.store().editSettings([](core::Settings& s) { s.showInDock = false; });

    const auto restored = c.restoreBackup(backup.value());
    ASSERT_TRUE(restored.ok()) << restored.error().message();
    EXPECT_EQ(c.store().groups().size(), groupsBefore);
    EXPECT_TRUE(c.store().settings().showInDock);
    // Restoring brings back the group count and showInDock, and reapplies the taskbar policy, so
    // the windows are no longer accessory.
    EXPECT_FALSE(c.windows()->accessory());
    EXPECT_EQ(messagesOfKind("backup").back(), "restored the backup " + backup.value().name());
}

TEST_F(Wiring, TheDesktopServicesHandedInAreTheOnesUsed)
{
    platform::FakeColorSchemeSource* scheme = nullptr;
    // Each factory keeps a pointer to the fake it hands over, so the test can drive the fakes
    // after start().
    desktop.colorScheme = [&scheme] {
        auto made = std::make_unique<platform::FakeColorSchemeSource>();
        scheme = made.get();
        return made;
    };
    platform::FakeFileManager* files = nullptr;
    desktop.fileManager = [&files] {
        auto made = std::make_unique<platform::FakeFileManager>();
        files = made.get();
        return made;
    };
    auto& c = started();
    // Start-up waits a moment for the desktop's first answer, then follows it.
    ASSERT_NE(scheme, nullptr);
    // Start-up waits 1000 ms for the colour scheme's first answer.
    EXPECT_EQ(scheme->waited, std::chrono::milliseconds(1000));
    // Each value the scheme reports changes the appearance at once: dark, then light.
    scheme->report(1u);
    EXPECT_EQ(c.appearance().appearance(), ui::Appearance::Dark);
    scheme->report(2u);
    EXPECT_EQ(c.appearance().appearance(), ui::Appearance::Light);

    // The About page's Show in Files selects the group files there.
    c.showSettings(std::string("about"), false, std::nullopt);
    app::LibraryRow* row = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!row) {
            row = window->findChild<app::LibraryRow*>(QStringLiteral("libraryRow"));
        }
    }
    ASSERT_NE(row, nullptr);
    // The first button in the row is the one that reveals the files.
    auto* show = row->findChild<QAbstractButton*>();
    ASSERT_NE(show, nullptr);
    show->click();
    ASSERT_NE(files, nullptr);
    ASSERT_EQ(files->shown.size(), 1u);
    std::vector<std::filesystem::path> expected;
    // The expected paths come from revealTargets() for the groups folder, so the check follows
    // whatever files that function selects.
    for (const QString& path : app::LibraryRow::revealTargets(root() / "groups")) {
        expected.emplace_back(path.toStdString());
    }
    EXPECT_EQ(files->shown.front(), expected);
}
