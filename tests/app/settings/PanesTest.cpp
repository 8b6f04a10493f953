// SPDX-License-Identifier: GPL-3.0-or-later
// Each pane on a temporary library with fakes: every control writes its
// field and confirms, or not, as the page promises.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSlider>
#include <QTest>
#include <QTextEdit>

#include <unistd.h>

#include "QtPath.h"
#include "SettingsFixture.h"
#include "TempDir.h"
#include "app/common/SettingsRow.h"
#include "app/permissions/PermissionRows.h"
#include "app/permissions/PermissionState.h"
#include "app/settings/AdvancedPane.h"
#include "app/settings/AppearancePane.h"
#include "app/settings/CompetitorBannerSlot.h"
#include "app/settings/ExpansionLogSection.h"
#include "app/settings/GeneralPane.h"
#include "app/settings/PermissionsPane.h"
#include "app/settings/SoundNames.h"
#include "app/settings/SuggestionsPane.h"
#include "app/settings/UpdatesSection.h"
#include "core/Snippet.h"
#include "platform/fake/FakePermissionProbe.h"
#include "ui/DeckLineEdit.h"
#include "ui/DeckNumberField.h"
#include "ui/DeckSegmented.h"
#include "ui/DeckSelect.h"
#include "ui/DeckSwitch.h"
#include "ui/TokenLabel.h"

using namespace typlark;
using namespace std::chrono_literals;
using Provider = core::AIRequest::Provider;

namespace {

// Kit widgets carry no meta-object of their own, so qobject_cast cannot tell
// them apart: look them up by their C++ type.
template <typename T> std::vector<T*> all(QWidget& root)
{
    std::vector<T*> found;
    for (auto* child : root.findChildren<QWidget*>()) {
        if (auto* t = dynamic_cast<T*>(child)) {
            found.push_back(t);
        }
    }
    return found;
}

template <typename T = QAbstractButton> T* named(QWidget& root, const QString& name)
{
    for (auto* w : all<T>(root)) {
        if (w->accessibleName() == name || w->text() == name) {
            return w;
        }
    }
    return nullptr;
}

template <typename T> T* only(QWidget& root)
{
    const auto found = all<T>(root);
    return found.size() == 1 ? found.front() : nullptr;
}

app::SettingsRow* row(QWidget& root, const QString& label)
{
    for (auto* r : all<app::SettingsRow>(root)) {
        if (r->label() == label) {
            return r;
        }
    }
    return nullptr;
}

ui::DeckSwitch* switchOf(QWidget& root, const QString& label)
{
    for (auto* s : all<ui::DeckSwitch>(root)) {
        if (s->accessibleName() == label) {
            return s;
        }
    }
    return nullptr;
}

} // namespace

TEST(GeneralPane, LoginSwitchOnOffAndRefused)
{
    test::SettingsFixture f;
    app::GeneralPane pane(f.services, f.toast);
    auto* login = switchOf(pane, QStringLiteral("Launch at login"));
    ASSERT_TRUE(login);
    EXPECT_FALSE(login->isChecked());

    login->click();
    EXPECT_TRUE(f.login);
    EXPECT_TRUE(login->isChecked());
    EXPECT_TRUE(f.toast.visible());
    EXPECT_EQ(f.events(core::FlightKind::menu), std::vector<std::string>{"launch at login on"});

    f.scheduler.advance(2s);
    f.loginRefusal = QStringLiteral("The folder is read-only.");
    login->click();
    EXPECT_TRUE(f.login) << "still on";
    EXPECT_TRUE(login->isChecked()) << "the switch falls back to what the entry is";
    EXPECT_EQ(pane.loginError(), QStringLiteral("Could not change the autostart entry: The folder is read-only."));
    EXPECT_FALSE(f.toast.visible());
    EXPECT_EQ(f.events(core::FlightKind::menu).size(), 1u) << "nothing recorded";

    f.loginRefusal.reset();
    login->click();
    EXPECT_FALSE(f.login);
    EXPECT_FALSE(pane.loginError()) << "a success clears the error";
    EXPECT_EQ(f.events(core::FlightKind::menu).back(), "launch at login off");
}

TEST(GeneralPane, ControlsWriteTheirFields)
{
    test::SettingsFixture f;
    app::GeneralPane pane(f.services, f.toast);

    switchOf(pane, QStringLiteral("Show in the taskbar and the app switcher"))->click();
    EXPECT_FALSE(f.store.settings().showInDock);
    EXPECT_EQ(f.events(core::FlightKind::menu).back(), "hidden from the taskbar and the app switcher");
    EXPECT_TRUE(f.toast.visible());

    auto* theme = only<ui::DeckSegmented>(pane);
    ASSERT_TRUE(theme);
    emit theme->selectionChanged(QStringLiteral("dark"));
    EXPECT_EQ(f.store.settings().appearance.theme, core::AppearanceSettings::Theme::dark);
    EXPECT_EQ(f.appearanceApplied, 1);

    auto* sound = only<ui::DeckSelect>(pane);
    ASSERT_TRUE(sound);
    emit sound->selectionChanged(QStringLiteral("bell"));
    EXPECT_EQ(f.store.settings().feedbackSound, "bell");
    emit sound->selectionChanged(QStringLiteral("none"));
    EXPECT_EQ(f.store.settings().feedbackSound, "none");
    EXPECT_EQ(f.played, std::vector<std::string>{"bell"}) << "a pick plays once; None plays nothing";

    switchOf(pane, QStringLiteral("Flash the tray mark"))->click();
    EXPECT_TRUE(f.store.settings().feedbackIconFlash);
}

TEST(GeneralPane, ShortcutNoteAndCompetitor)
{
    test::SettingsFixture f;
    f.services.competitor = [] { return std::optional<QString>(QStringLiteral("Espanso")); };
    app::GeneralPane pane(f.services, f.toast);
    EXPECT_FALSE(all<app::CompetitorBanner>(pane).empty());
    ASSERT_TRUE(pane.findChild<QWidget*>(QStringLiteral("recorder")));
    EXPECT_TRUE(all<app::LinkedText>(pane).size() > 0);
    const int before = int(all<app::LinkedText>(pane).size());
    f.shortcut.note = QStringLiteral("Ctrl+Shift+Space was taken, so Search Snippets uses Ctrl+Alt+Space.");
    f.shortcut.changed.publish();
    EXPECT_EQ(int(all<app::LinkedText>(pane).size()), before + 1);
}

// The banners shown on this page now (one on its way out is not).
std::vector<QString> shownBanners(QWidget& page)
{
    std::vector<QString> names;
    for (auto* banner : all<app::CompetitorBanner>(page)) {
        if (banner->isVisibleTo(&page)) {
            for (auto* button : all<QAbstractButton>(*banner)) {
                names.push_back(button->text());
            }
        }
    }
    return names;
}

// The pages follow the watcher while they are open: the banner comes when
// a competitor starts and goes as soon as it is reported gone, also after
// its own Quit button (the watcher reports the quit a moment later).
TEST(CompetitorBanner, FollowsTheWatcherWhileThePagesAreOpen)
{
    test::SettingsFixture f;
    std::optional<QString> running = QStringLiteral("Espanso");
    core::Signal<> changed;
    int quits = 0;
    f.services.competitor = [&] { return running; };
    f.services.quitCompetitor = [&] { ++quits; };
    f.services.competitorChanged = &changed;
    app::GeneralPane general(f.services, f.toast);
    app::PermissionsPane permissions(f.services, f.toast);
    general.show();
    permissions.show();
    using Names = std::vector<QString>;
    for (QWidget* page : std::initializer_list<QWidget*>{&general, &permissions}) {
        EXPECT_EQ(shownBanners(*page), Names{QStringLiteral("Quit Espanso")});
    }

    named(general, QStringLiteral("Quit Espanso"))->click();
    EXPECT_EQ(quits, 1);
    running.reset();
    changed.publish();
    for (QWidget* page : std::initializer_list<QWidget*>{&general, &permissions}) {
        EXPECT_TRUE(shownBanners(*page).empty());
    }
    EXPECT_FALSE(general.competitorSlot()->isVisibleTo(&general)) << "an empty banner still takes room";

    running = QStringLiteral("AutoKey");
    changed.publish();
    for (QWidget* page : std::initializer_list<QWidget*>{&general, &permissions}) {
        EXPECT_EQ(shownBanners(*page), Names{QStringLiteral("Quit AutoKey")});
    }
}

// Every showing reads the permissions again: the user may have flipped a
// switch in the desktop's settings while the window was closed. The tap
// probe runs on Re-check, and on a showing only once the user asked for
// keyboard access.
TEST(PermissionsPane, ReadsThePermissionsAtEachShowingAndOnRecheck)
{
    test::SettingsFixture f;
    platform::FakePermissionProbe probe;
    probe.tap = true; // a probe tap would find keys can be listened to
    app::PermissionState state(probe, f.scheduler);
    f.services.permissions = &state;
    app::PermissionsPane pane(f.services, f.toast);
    pane.show();
    EXPECT_EQ(pane.countLine(), "0 of 2 granted") << "opening the page alone made a probe tap";

    pane.hide();
    probe.trusted = true; // Accessibility turned on while the window was closed
    pane.show();
    EXPECT_EQ(pane.countLine(), "1 of 2 granted");
    EXPECT_EQ(state.status(app::PermissionState::Kind::accessibility), app::PermissionState::Status::granted);

    named(pane, QStringLiteral("Re-check"))->click();
    EXPECT_EQ(pane.countLine(), "2 of 2 granted");
}

TEST(PermissionsPane, AShowingAfterAKeyboardGrantProbes)
{
    test::SettingsFixture f;
    platform::FakePermissionProbe probe;
    app::PermissionState state(probe, f.scheduler);
    f.services.permissions = &state;
    state.grant(app::PermissionState::Kind::inputMonitoring);
    f.scheduler.advance(10s); // the grant's watch ends unanswered
    ASSERT_TRUE(state.attempted().contains(app::PermissionState::Kind::inputMonitoring));
    probe.tap = true;
    app::PermissionsPane pane(f.services, f.toast);
    pane.show();
    EXPECT_EQ(state.status(app::PermissionState::Kind::inputMonitoring), app::PermissionState::Status::granted);
    EXPECT_EQ(pane.countLine(), "1 of 2 granted");
}

TEST(SoundNames, OnlyOgaFilesSortedOnce)
{
    const test::TempDir one;
    const test::TempDir two;
    for (const auto& [dir, name] : std::vector<std::pair<const test::TempDir*, QString>>{{&one, "Ping.oga"},
                                                                                         {&one, "Basso.oga"},
                                                                                         {&one, "notes.txt"},
                                                                                         {&one, "Glass.OGA"},
                                                                                         {&two, "Ping.oga"},
                                                                                         {&two, "alarm.oga"}}) {
        QDir().mkpath(test::qtPath(dir->path()) + "/sounds/freedesktop/stereo");
        QFile file(test::qtPath(dir->path()) + "/sounds/freedesktop/stereo/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(app::soundThemeNames({test::qtPath(one.path())}), (std::vector<std::string>{"Basso", "Ping"}));
    EXPECT_EQ(app::soundThemeNames({test::qtPath(one.path()), test::qtPath(two.path()), "/nonexistent"}),
              (std::vector<std::string>{"Basso", "Ping", "alarm"}));
}

TEST(AppearancePane, ControlsAndLabel)
{
    test::SettingsFixture f;
    app::AppearancePane pane(f.services, f.toast);
    EXPECT_EQ(pane.shownSizeLabel(), QStringLiteral("15 pt"));
    auto* slider = only<QSlider>(pane);
    ASSERT_TRUE(slider);
    slider->setValue(18);
    EXPECT_EQ(f.store.settings().appearance.editorFontSize, 18.0);
    EXPECT_TRUE(f.toast.visible());
    EXPECT_EQ(f.appearanceApplied, 1);
    EXPECT_EQ(pane.shownSizeLabel(), QStringLiteral("18 pt"));

    switchOf(pane, QStringLiteral("Show the snippet count"))->click();
    EXPECT_TRUE(f.store.settings().appearance.showCountInMenuBar);
    EXPECT_EQ(f.appearanceApplied, 2) << "the tray mark's count follows at once";

    switchOf(pane, QStringLiteral("Color the tokens"))->click();
    EXPECT_FALSE(f.store.settings().appearance.highlightTokens);
    EXPECT_EQ(pane.preview()->toPlainText(), app::AppearancePane::sample);

    struct Case {
        double size;
        const char* label;
    };
    for (const Case c : {Case{15.7, "15 pt"}, Case{11, "11 pt"}, Case{2, "11 pt"}, Case{1e300, "22 pt"},
                         Case{std::nan(""), "15 pt"}, Case{-INFINITY, "15 pt"}}) {
        EXPECT_EQ(app::AppearancePane::sizeLabel(c.size), QString::fromLatin1(c.label)) << c.size;
    }
}

TEST(SuggestionsPane, RowsFollowTheSwitch)
{
    test::SettingsFixture f;
    app::SuggestionsPane pane(f.services, f.toast);
    EXPECT_EQ(row(pane, QStringLiteral("Suggest after"))->detail(), app::SuggestionsPane::dependsOnSwitch);
    EXPECT_EQ(row(pane, QStringLiteral("Shortest phrase worth suggesting"))->detail(),
              app::SuggestionsPane::dependsOnSwitch);
    EXPECT_FALSE(only<ui::DeckNumberField>(pane)->isEnabled());
    EXPECT_FALSE(named(pane, QStringLiteral("More times"))->isEnabled());

    switchOf(pane, QStringLiteral("Watch what I type"))->click();
    EXPECT_TRUE(f.store.settings().suggestions.enabled);
    EXPECT_EQ(f.capture.applied, 1);
    EXPECT_TRUE(f.toast.visible());
    EXPECT_FALSE(row(pane, QStringLiteral("Suggest after"))->detail());
    EXPECT_TRUE(only<ui::DeckNumberField>(pane)->isEnabled());

    for (int i = 0; i < 30; ++i) {
        named(pane, QStringLiteral("More times"))->click();
    }
    EXPECT_EQ(f.store.settings().suggestions.threshold, 20);
    EXPECT_FALSE(named(pane, QStringLiteral("More times"))->isEnabled());

    f.capture.count = 7;
    f.capture.changed.publish();
    auto* forget = named(pane, QStringLiteral("Forget Everything Captured"));
    EXPECT_TRUE(forget->isEnabled());
    const core::Settings before = f.store.settings();
    forget->click();
    EXPECT_EQ(f.capture.count, 0);
    EXPECT_FALSE(forget->isEnabled());
    EXPECT_EQ(f.store.settings(), before) << "no setting changes";
    EXPECT_EQ(f.events(core::FlightKind::menu), std::vector<std::string>{"suggestion capture cleared"});

    f.capture.count = 3;
    switchOf(pane, QStringLiteral("Watch what I type"))->click(); // off forgets
    EXPECT_EQ(f.capture.count, 0);
    EXPECT_FALSE(forget->isEnabled());
}

TEST(SuggestionsPane, NeverWatchedList)
{
    test::SettingsFixture f;
    app::SuggestionsPane pane(f.services, f.toast);
    EXPECT_TRUE(named<ui::TokenLabel>(pane, QStringLiteral("No extra apps."))->isVisibleTo(&pane));

    f.apps.pick = "org.gnome.gedit";
    named(pane, QStringLiteral("Add Running App…"))->click();
    named(pane, QStringLiteral("Add Running App…"))->click(); // already listed: kept once, still confirmed
    EXPECT_EQ(f.store.settings().suggestions.excludedApps, std::vector<std::string>{"org.gnome.gedit"});
    EXPECT_TRUE(f.toast.visible());
    EXPECT_FALSE(named<ui::TokenLabel>(pane, QStringLiteral("No extra apps."))->isVisibleTo(&pane));
    EXPECT_TRUE(named<ui::TokenLabel>(pane, QStringLiteral("Text Editor")));

    f.store.editSettings([](core::Settings& s) {
        s.suggestions.excludedApps = {"a.one", "org.gnome.gedit", "a.one", "b.two"};
    });
    pane.removeApp("a.one");
    EXPECT_EQ(f.store.settings().suggestions.excludedApps, (std::vector<std::string>{"org.gnome.gedit", "b.two"}));
}

TEST(AdvancedPane, ScriptList)
{
    auto snippets = [](int scripts) {
        std::vector<core::Snippet> list;
        for (int i = 0; i < scripts; ++i) {
            core::Snippet s;
            s.label = "Script " + std::to_string(i + 1);
            s.rare().script = core::SnippetScript{};
            list.push_back(s);
            list.push_back(core::Snippet{}); // not a script
        }
        return list;
    };
    EXPECT_EQ(app::AdvancedPane::scriptList(snippets(0)), QString());
    EXPECT_EQ(app::AdvancedPane::scriptList(snippets(1)),
              QStringLiteral("1 snippet in your library is a script: Script 1"));
    EXPECT_EQ(app::AdvancedPane::scriptList(snippets(5)),
              QStringLiteral("5 snippets in your library are scripts: Script 1, Script 2, Script 3, Script 4…"));
}

TEST(AdvancedPane, KeysInTheKeyring)
{
    test::SettingsFixture f;
    f.keys->put(Provider::openai, "sk-old");
    app::AdvancedPane pane(f.services, f.toast);
    ASSERT_TRUE(test::waitUntil(test::runningEvents,
                                [&] { return pane.hasKey(Provider::anthropic) && pane.hasKey(Provider::openai); }));
    EXPECT_EQ(row(pane, QStringLiteral("Anthropic key"))->detail(), QStringLiteral("No key saved."));
    EXPECT_EQ(pane.keyField(Provider::anthropic)->placeholderText(), QStringLiteral("Paste your Anthropic API key"));
    EXPECT_TRUE(named(pane, QStringLiteral("Get an Anthropic key"))->isVisibleTo(&pane));
    EXPECT_EQ(row(pane, QStringLiteral("OpenAI key"))->detail(), QStringLiteral("Stored in your keyring."));
    EXPECT_EQ(pane.keyField(Provider::openai)->placeholderText(), QStringLiteral("Paste a new key to replace it"));

    // Blank text cannot be saved; surrounding white space is dropped.
    auto* field = pane.keyField(Provider::anthropic);
    field->setText(QStringLiteral("  \n "));
    QAbstractButton* save = nullptr;
    for (auto* b : field->parentWidget()->findChildren<QAbstractButton*>()) {
        if (b->text() == QStringLiteral("Save")) {
            save = b;
        }
    }
    ASSERT_TRUE(save);
    EXPECT_FALSE(save->isEnabled());
    field->setText(QStringLiteral("  sk-ant-123\n"));
    EXPECT_TRUE(save->isEnabled());
    save->click();
    ASSERT_TRUE(test::waitUntil(test::runningEvents, [&] { return pane.hasKey(Provider::anthropic) == true; }));
    EXPECT_EQ(f.keys->stored(Provider::anthropic), "sk-ant-123");
    EXPECT_EQ(pane.keyNote(Provider::anthropic), QStringLiteral("Anthropic key saved to your keyring."));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(f.toast.visible()) << "keys confirm with their note, not the toast";

    // A failed save keeps the typed key and says why.
    f.keys->failWrites = true;
    field->setText(QStringLiteral("sk-ant-456"));
    pane.saveKey(Provider::anthropic, field->text());
    ASSERT_TRUE(test::waitUntil(test::runningEvents,
                                [&] { return pane.keyNote(Provider::anthropic)->startsWith("Could not"); }));
    EXPECT_EQ(*pane.keyNote(Provider::anthropic),
              QStringLiteral("Could not save the Anthropic key. Your previous key is unchanged. ")
                  + QString::fromStdString(
                      platform::KeychainError{platform::KeychainError::Code::noSecretService, {}}.message()));
    EXPECT_EQ(field->text(), QStringLiteral("sk-ant-456"));
    EXPECT_EQ(f.keys->stored(Provider::anthropic), "sk-ant-123");
    f.keys->failWrites = false;

    // Removing a key someone else already deleted still reports removed.
    (void)f.keys->write(Provider::openai, "");
    pane.removeKey(Provider::openai);
    ASSERT_TRUE(test::waitUntil(test::runningEvents, [&] { return pane.keyNote(Provider::openai).has_value(); }));
    EXPECT_EQ(*pane.keyNote(Provider::openai), QStringLiteral("OpenAI key removed."));
    EXPECT_EQ(pane.hasKey(Provider::openai), false);

    // The settings controls confirm.
    switchOf(pane, QStringLiteral("Let script snippets run"))->click();
    EXPECT_TRUE(f.store.settings().scriptsEnabled);
    EXPECT_TRUE(f.toast.visible());
    emit only<ui::DeckSelect>(pane)->selectionChanged(QStringLiteral("openai"));
    EXPECT_EQ(f.store.settings().aiProvider, Provider::openai);
}

TEST(AdvancedPane, ASlowKeyringLeavesTheWindowPainting)
{
    test::SettingsFixture f;
    f.keys->hold(); // answers only when released, as a keyring behind a prompt would
    QElapsedTimer timer;
    timer.start();
    auto pane = std::make_unique<app::AdvancedPane>(f.services, f.toast);
    pane->resize(880, 700);
    pane->show();
    QCoreApplication::processEvents();
    (void)pane->grab();
    EXPECT_LT(timer.elapsed(), 2000) << "built and painted without waiting for the keyring";
    EXPECT_FALSE(pane->hasKey(Provider::anthropic));
    EXPECT_EQ(row(*pane, QStringLiteral("Anthropic key"))->detail(), QStringLiteral("Looking in your keyring…"));
    f.keys->release();
    ASSERT_TRUE(test::waitUntil(test::runningEvents, [&] { return pane->hasKey(Provider::anthropic).has_value(); }));
    // A pane closed while the keyring works is left alone by the answer.
    f.keys->hold();
    pane->removeKey(Provider::openai);
    pane.reset();
    f.keys->release();
    test::waitUntil(
        test::runningEvents, [] { return false; }, 200ms);
}

TEST(UpdatesSection, StatusMatrix)
{
    using A = test::FakeUpdates::Availability;
    struct Case {
        A state;
        bool checking, failed, may;
        const char* status;
        bool running, notes, install, checkEnabled;
    };
    // A copy that cannot update itself says how it is updated, once: no
    // last check, no note, nothing to check.
    const Case cases[] = {
        {A::unknown, false, false, true, "Typlark checks once a day.", false, false, false, true},
        {A::unknown, false, true, true, "The update server could not be reached.", false, false, false, true},
        {A::unknown, true, false, true, "Checking…", false, false, false, false},
        {A::upToDate, false, false, true, "You're up to date.", false, false, false, true},
        {A::available, false, false, true, "v2.1 is available.", true, true, true, true},
        {A::available, false, false, false, "This copy is not in Applications, so it cannot update itself.", true,
         false, false, false},
        {A::unknown, false, false, false, "This copy is not in Applications, so it cannot update itself.", false, false,
         false, false},
    };
    for (const Case& c : cases) {
        test::SettingsFixture f;
        f.updates.state = c.state;
        f.updates.isChecking = c.checking;
        f.updates.hasFailed = c.failed;
        f.updates.may = c.may;
        f.updates.version = QStringLiteral("v2.1"); // a feed that writes the v itself
        app::UpdatesSection section(f.services, f.toast);
        EXPECT_TRUE(named<ui::TokenLabel>(section, QString::fromUtf8(c.status))) << c.status;
        auto* running = named<ui::TokenLabel>(section, QStringLiteral("You have v1.4."));
        EXPECT_EQ(running && running->isVisibleTo(&section), c.running) << c.status;
        EXPECT_EQ(named(section, QStringLiteral("Release Notes"))->isVisibleTo(&section), c.notes) << c.status;
        auto* install = named(section, QStringLiteral("Install v2.1"));
        EXPECT_EQ(install && install->isVisibleTo(&section), c.install) << c.status;
        EXPECT_EQ(named(section, QStringLiteral("Check Now"))->isEnabled(), c.checkEnabled) << c.status;
        auto* never = named<ui::TokenLabel>(section, QStringLiteral("Never checked"));
        ASSERT_TRUE(never);
        EXPECT_EQ(never->isVisibleTo(&section), c.may) << c.status;
        int sentences = 0;
        for (auto* label : section.findChildren<ui::TokenLabel*>()) {
            sentences += label->isVisibleTo(&section) && label->text().contains(QStringLiteral("cannot update"));
        }
        EXPECT_EQ(sentences, c.may ? 0 : 1) << c.status;
        // Its switches go with the sentence: nothing for them to change.
        EXPECT_EQ(switchOf(section, QStringLiteral("Check for updates automatically"))->isEnabled(), c.may) << c.status;
        EXPECT_EQ(switchOf(section, QStringLiteral("Download automatically"))->isEnabled(), c.may) << c.status;
        EXPECT_EQ(only<ui::DeckSelect>(section)->isEnabled(), c.may) << c.status;
    }
}

TEST(UpdatesSection, SwitchesAndActions)
{
    test::SettingsFixture f;
    f.updates.may = true;
    app::UpdatesSection section(f.services, f.toast);
    auto* checks = switchOf(section, QStringLiteral("Check for updates automatically"));
    auto* downloads = switchOf(section, QStringLiteral("Download automatically"));
    downloads->click();
    EXPECT_TRUE(f.store.settings().updates.automaticallyDownloads);
    checks->click();
    EXPECT_FALSE(f.store.settings().updates.automaticallyChecks);
    EXPECT_FALSE(downloads->isEnabled());
    EXPECT_EQ(row(section, QStringLiteral("Download automatically"))->detail(),
              QStringLiteral("Works while Check for updates automatically is on."));
    EXPECT_TRUE(f.store.settings().updates.automaticallyDownloads) << "stays stored";
    checks->click();
    using C = test::FakeUpdates::Config;
    EXPECT_EQ(f.updates.configured, (std::vector<C>{{true, true, 86400}, {false, false, 86400}, {true, true, 86400}}));
    EXPECT_TRUE(f.toast.visible());

    emit only<ui::DeckSelect>(section)->selectionChanged(QStringLiteral("beta"));
    EXPECT_EQ(f.store.settings().updates.channel, core::UpdateSettings::Channel::beta);
    EXPECT_EQ(f.updates.configured.size(), 3u) << "the channel applies nothing";

    EXPECT_FALSE(section.findChild<QWidget*>(QStringLiteral("this-copy"))) << "shown only outside Applications";

    f.services.moveLocationWord = QStringLiteral("from Downloads");
    int moves = 0;
    f.services.moveToApplications = [&] { ++moves; };
    app::UpdatesSection outside(f.services, f.toast);
    ASSERT_TRUE(outside.findChild<QWidget*>(QStringLiteral("this-copy")));
    EXPECT_EQ(row(outside, QStringLiteral("Move Typlark to Applications (~/Applications)"))->detail(),
              QStringLiteral("Typlark is running from Downloads. Move it to Applications so it can update."));
    named(outside, QStringLiteral("Move to Applications"))->click();
    EXPECT_EQ(moves, 1);
}

TEST(ExpansionLogSection, KeepClearAndOpen)
{
    test::SettingsFixture f;
    QWidget window;
    auto* section = new app::ExpansionLogSection(f.services, f.toast, &window);
    f.recorder.record(core::FlightKind::menu, "an earlier entry");

    section->keepField()->lineEdit()->setText(QStringLiteral("5000"));
    QTest::keyClick(section->keepField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(f.store.settings().logRetentionDays, 3650) << "clamped on commit";
    EXPECT_TRUE(f.toast.visible());
    f.scheduler.advance(2s);

    named(*section, QStringLiteral("Clear the Log…"))->click();
    ASSERT_TRUE(section->confirmation());
    section->answerClear(false); // Cancel
    EXPECT_FALSE(f.recorder.entries().empty());
    EXPECT_FALSE(section->note());

    named(*section, QStringLiteral("Clear the Log…"))->click();
    QAbstractButton* destroy = nullptr;
    for (auto* b : section->confirmation()->buttons()) {
        if (b->text() == QStringLiteral("Clear the Log")) {
            destroy = b;
        }
    }
    ASSERT_TRUE(destroy);
    destroy->click();
    EXPECT_TRUE(f.recorder.entries().empty());
    EXPECT_EQ(section->note(), QStringLiteral("The log is empty, and Statistics starts over."));
    EXPECT_FALSE(f.toast.visible()) << "clearing touches no setting";

    named(*section, QStringLiteral("Open Expansion Log"))->click();
    EXPECT_EQ(f.logsShown, 1);
    named(*section, QStringLiteral("Show in Files"))->click();
    EXPECT_EQ(f.revealed, std::vector<QString>{QString::fromStdString(f.recorder.logFile().string())});
}

TEST(ExpansionLogSection, AFailedClearSaysSo)
{
    test::SettingsFixture f;
    f.recorder.record(core::FlightKind::menu, "an earlier entry");
    app::ExpansionLogSection section(f.services, f.toast);
    std::filesystem::permissions(f.recorder.logFile().parent_path(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    section.answerClear(true);
    std::filesystem::permissions(f.recorder.logFile().parent_path(), std::filesystem::perms::owner_all);
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes anywhere";
    }
    ASSERT_TRUE(section.note());
    EXPECT_TRUE(section.note()->startsWith(QStringLiteral("The log could not be cleared: ")))
        << section.note()->toStdString();
}
