// SPDX-License-Identifier: GPL-3.0-or-later
// The running-app picker and the application names and icons, over the
// fake catalogue.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "SettingsFixture.h"
#include "app/common/DesktopApps.h"
#include "app/common/RunningAppPicker.h"
#include "platform/fake/FakeAppCatalogue.h"

using namespace typlark;
using app::RunningAppPicker;
using platform::RunningApp;

namespace {

const std::string kOwn = "com.fernquist.typlark";
const int kOwnPid = 17;

std::vector<RunningApp> desktop()
{
    return {
        {"org.gnome.gedit", "Text Editor", "accessories-text-editor", 10},
        {kOwn, "Typlark", "", 11},
        {"firefox-esr", "Firefox ESR", "firefox-esr", 12},
        {"zed", "Zed", "", 13},
        {"nameless", "", "", 14},
        {"org.kde.kate", "inkscape-like", "", 15},
        {"xterm-2", "Text Editor", "", 16},
        // Our own windows under their class, with no desktop entry.
        {"typlark", "Typlark", "", kOwnPid},
    };
}

std::vector<std::string> ids(const std::vector<RunningApp>& apps)
{
    std::vector<std::string> out;
    for (const auto& a : apps) {
        out.push_back(a.id);
    }
    return out;
}

} // namespace

TEST(RunningAppPicker, OfferedAppsTable)
{
    struct Case {
        std::vector<std::string> excluding;
        QString query;
        std::vector<std::string> expected;
    } cases[] = {
        // Typlark never; a nameless app first; capitals before lower case;
        // equal names in the desktop's order.
        {{}, QString(), {"nameless", "firefox-esr", "org.gnome.gedit", "xterm-2", "zed", "org.kde.kate"}},
        {{"zed", "org.gnome.gedit"}, QString(), {"nameless", "firefox-esr", "xterm-2", "org.kde.kate"}},
        {{}, QStringLiteral("TEXT"), {"org.gnome.gedit", "xterm-2"}},
        {{}, QStringLiteral("esr"), {"firefox-esr"}},
        // The id is not searched, and a nameless app never matches.
        {{}, QStringLiteral("gnome"), {}},
        {{}, QStringLiteral("nameless"), {}},
        {{}, QStringLiteral("typlark"), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ids(RunningAppPicker::offered(desktop(), c.excluding, kOwn, kOwnPid, c.query)), c.expected)
            << c.query.toStdString();
    }
}

TEST(RunningAppPicker, ReturnChoosesOnlyTheLastOneLeft)
{
    std::vector<std::string> chosen;
    int asked = 0;
    RunningAppPicker::Sources sources;
    sources.running = [&] {
        ++asked;
        return desktop();
    };
    sources.ownID = kOwn;
    sources.ownPid = kOwnPid;
    RunningAppPicker picker(sources, {}, [&](const std::string& id) { chosen.push_back(id); });
    EXPECT_EQ(picker.shown().size(), 6u);

    picker.setQuery(QStringLiteral("text"));
    picker.submit();
    EXPECT_TRUE(chosen.empty()); // two left
    const int before = asked;
    picker.setQuery(QStringLiteral("Fire"));
    EXPECT_GT(asked, before); // asked afresh on each change
    auto* field = picker.findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("Fire"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(chosen, std::vector<std::string>{"firefox-esr"});

    picker.setQuery(QStringLiteral("nothing like it"));
    EXPECT_TRUE(picker.shown().empty());
    picker.submit();
    picker.setQuery(QString());
    picker.chooseRow("zed");
    EXPECT_EQ(chosen, (std::vector<std::string>{"firefox-esr", "zed"}));
}

TEST(RunningAppPicker, PopupClosesBeforeThePickRuns)
{
    auto catalogue = std::make_unique<platform::FakeAppCatalogue>();
    catalogue->runningApps = desktop();
    // The windows of this very process are ours.
    catalogue->runningApps.back().pid = static_cast<int>(::getpid());
    app::DesktopApps apps(std::move(catalogue), kOwn);
    QWidget host;
    host.resize(400, 300);
    host.show();
    bool popupOpenAtPick = true;
    std::string chosen;
    apps.pickRunning(&host, {"zed"}, [&](const std::string& id) {
        chosen = id;
        popupOpenAtPick = false;
        for (auto* w : QApplication::topLevelWidgets()) {
            popupOpenAtPick |= w->isVisible() && (w->windowFlags() & Qt::Popup) == Qt::Popup;
        }
    });
    RunningAppPicker* picker = nullptr;
    for (auto* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !picker) {
            picker = w->findChild<RunningAppPicker*>(QStringLiteral("running-app-picker"));
        }
    }
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->shown().size(), 5u);
    picker->chooseRow("firefox-esr");
    EXPECT_EQ(chosen, "firefox-esr");
    EXPECT_FALSE(popupOpenAtPick);
}

TEST(RunningAppPicker, Screenshots)
{
    for (const auto appearance : {ui::Appearance::Light, ui::Appearance::Dark}) {
        QApplication::setPalette(ui::kitPalette(appearance));
        RunningAppPicker::Sources sources;
        sources.running = desktop;
        sources.icon = [](const RunningApp& a) { return app::DesktopApps::iconNamed(a.icon); };
        sources.ownID = kOwn;
        RunningAppPicker shot(sources, {}, [](const std::string&) {});
        shot.show();
        QCoreApplication::processEvents();
        test::saveShot(shot, QStringLiteral("settings-running-app-picker-") + test::appearanceName(appearance));
    }
    QApplication::setPalette(ui::kitPalette(ui::Appearance::Light));
}

TEST(DesktopApps, NamesAndIconsFromTheEntries)
{
    auto catalogue = std::make_unique<platform::FakeAppCatalogue>();
    catalogue->install("org.gnome.gedit", "Text Editor", "accessories-text-editor");
    catalogue->install("no-name", "");
    app::DesktopApps apps(std::move(catalogue), kOwn);
    EXPECT_EQ(apps.name("org.gnome.gedit"), QStringLiteral("Text Editor"));
    EXPECT_EQ(apps.name("com.example.gone"), QStringLiteral("com.example.gone"));
    EXPECT_EQ(apps.name("no-name"), QStringLiteral("no-name"));
    // Never a null icon, installed or not, a theme name or a missing file.
    EXPECT_FALSE(apps.icon("com.example.gone").isNull());
    EXPECT_FALSE(app::DesktopApps::iconNamed("/nowhere/at/all.png").isNull());
}
