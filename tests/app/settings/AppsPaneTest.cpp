// SPDX-License-Identifier: GPL-3.0-or-later
// The Apps pane on a temporary library with the fake catalogue.
#include <gtest/gtest.h>

#include <QRadioButton>

#include "PaneLookup.h"
#include "SettingsFixture.h"
#include "app/common/DesktopApps.h"
#include "app/common/RunningAppPicker.h"
#include "app/settings/AppsPane.h"
#include "platform/fake/FakeAppCatalogue.h"

using namespace typlark;
using namespace std::chrono_literals;
using app::AppsPane;
using core::AppMode;
using core::InjectionChoice;
using Ids = std::vector<std::string>;

namespace {

// Tests how the Apps pane chooses and orders the apps it lists, how it converts settings between
// its two modes, and how its actions write settings and show a toast. names maps three known ids
// to display names and otherwise returns the id. It gives the static listed and switched functions
// a name lookup without any catalogue. AppsFixture installs the same three apps into a
// FakeAppCatalogue wrapped by DesktopApps and hands that to the pane's services.
QString names(const std::string& id)
{
    static const std::map<std::string, QString> known{
        {"dev.zed.Zed", QStringLiteral("Zed")},
        {"org.inkscape.Inkscape", QStringLiteral("inkscape")},
        {"org.gnome.gedit", QStringLiteral("Text Editor")},
    };
    const auto it = known.find(id);
    return it == known.end() ? QString::fromStdString(id) : it->second;
}

struct AppsFixture : test::SettingsFixture {
    app::DesktopApps desktopApps{std::make_unique<platform::FakeAppCatalogue>(), "com.fernquist.typlark"};
    // The downcast holds because desktopApps was built from a FakeAppCatalogue.
    platform::FakeAppCatalogue& catalogue = static_cast<platform::FakeAppCatalogue&>(desktopApps.catalogue());
    AppsFixture()
    {
        catalogue.install("dev.zed.Zed", "Zed");
        catalogue.install("org.inkscape.Inkscape", "inkscape");
        catalogue.install("org.gnome.gedit", "Text Editor", "accessories-text-editor");
        services.apps = &desktopApps;
    }
};

} // namespace

// In all-except mode the list holds excluded ids and ids with an injection choice, but not
// included ones. Zed is in both and appears once. Order is by display name, compared byte by byte:
// "Zed" < "a.b" < "com.example.Gone" < "inkscape". In only-these mode, excluded ids drop out and
// the included one joins the list.
TEST(AppsPane, ListedOrderByNameOnceEach)
{
    core::Settings s;
    s.excludedApps = {"org.inkscape.Inkscape", "com.example.Gone", "dev.zed.Zed"};
    s.includedApps = {"org.gnome.gedit"};
    s.injectionOverrides = {{"dev.zed.Zed", InjectionChoice::pasteboard}, {"a.b", InjectionChoice::automatic}};
    // Capitals before lower case; an uninstalled id sorts by its text.
    EXPECT_EQ(AppsPane::listed(s, names), (Ids{"dev.zed.Zed", "a.b", "com.example.Gone", "org.inkscape.Inkscape"}));
    s.appMode = AppMode::onlyThese;
    EXPECT_EQ(AppsPane::listed(s, names), (Ids{"org.gnome.gedit", "dev.zed.Zed", "a.b"}));
}

// Switching to only-these puts "b", which has a choice and is not excluded, into includedApps,
// keeps "a" excluded, and leaves expandsIn unchanged for both. In `many`, switching off only-these
// excludes "c", which has a choice but was not included. Switching back includes "m" and "z" in id
// order, without "c".
TEST(AppsPane, SwitchingModeKeepsEverySwitch)
{
    core::Settings s;
    s.excludedApps = {"a"};
    s.injectionOverrides = {{"b", InjectionChoice::keyEvents}};
    const core::Settings only = AppsPane::switched(s, AppMode::onlyThese, names);
    EXPECT_EQ(only.appMode, AppMode::onlyThese);
    EXPECT_EQ(only.includedApps, Ids{"b"});
    EXPECT_EQ(only.excludedApps, Ids{"a"});
    const core::Settings back = AppsPane::switched(only, AppMode::allExcept, names);
    EXPECT_EQ(back.excludedApps, Ids{"a"});
    EXPECT_EQ(back.includedApps, Ids{"b"});
    for (const std::string id : {"a", "b"}) {
        EXPECT_EQ(s.expandsIn(id), only.expandsIn(id)) << id;
        EXPECT_EQ(s.expandsIn(id), back.expandsIn(id)) << id;
    }
    // Unions come out sorted by id, each once.
    core::Settings many;
    many.appMode = AppMode::onlyThese;
    many.includedApps = {"z", "m"};
    many.injectionOverrides = {{"m", InjectionChoice::automatic}, {"c", InjectionChoice::automatic}};
    const core::Settings off = AppsPane::switched(many, AppMode::allExcept, names);
    EXPECT_EQ(off.excludedApps, Ids{"c"});
    const core::Settings on = AppsPane::switched(off, AppMode::onlyThese, names);
    EXPECT_EQ(on.includedApps, (Ids{"m", "z"}));
}

TEST(AppsPane, ActionsWriteAndConfirm)
{
    AppsFixture f;
    AppsPane pane(f.services, f.toast);
    // With no rules yet, the note shows and the header hides.
    EXPECT_TRUE(test::visibleNamed(pane, QStringLiteral("rules-note")));
    EXPECT_FALSE(test::visibleNamed(pane, QStringLiteral("rules-header")));

    f.apps.pick = "unused";
    pane.add("org.gnome.gedit");
    // Adding an app writes an Automatic choice for it, which is what keeps it listed.
    EXPECT_EQ(f.store.settings().injectionOverrides.at("org.gnome.gedit"), InjectionChoice::automatic);
    EXPECT_TRUE(f.toast.visible());
    EXPECT_EQ(pane.shownApps(), Ids{"org.gnome.gedit"});
    EXPECT_TRUE(test::visibleNamed(pane, QStringLiteral("rules-header")));

    // In all-except mode, turning expansion off excludes the app and turning it on lifts the
    // exclusion.
    pane.setExpands("org.gnome.gedit", false);
    EXPECT_EQ(f.store.settings().excludedApps, Ids{"org.gnome.gedit"});
    pane.setExpands("org.gnome.gedit", true);
    EXPECT_TRUE(f.store.settings().excludedApps.empty());
    EXPECT_EQ(pane.shownApps(), Ids{"org.gnome.gedit"}) << "kept by its Automatic entry";

    // Two seconds let the toast close, so its showing again proves the second add wrote.
    f.scheduler.advance(2s);
    pane.add("org.gnome.gedit"); // already there: written anyway
    EXPECT_TRUE(f.toast.visible());

    pane.setChoice("org.gnome.gedit", InjectionChoice::pasteboard);
    EXPECT_EQ(f.store.settings().injectionOverrides.at("org.gnome.gedit"), InjectionChoice::pasteboard);

    f.store.editSettings([](core::Settings& s) { s.includedApps = {"org.gnome.gedit"}; });
    // remove clears both the inclusion and the choice, so the app leaves the list.
    pane.remove("org.gnome.gedit");
    EXPECT_TRUE(f.store.settings().includedApps.empty());
    EXPECT_FALSE(f.store.settings().injectionOverrides.contains("org.gnome.gedit"));
    EXPECT_TRUE(pane.shownApps().empty());

    // The toast is cleared again before the mode switch, so its state reflects only the switch.
    f.scheduler.advance(2s);
    pane.switchMode(AppMode::allExcept);
    EXPECT_FALSE(f.toast.visible()) << "the mode already chosen writes nothing";
    pane.switchMode(AppMode::onlyThese);
    EXPECT_TRUE(f.toast.visible());
    // In only-these mode with nothing included, a notice says nothing expands until an app is
    // added.
    EXPECT_TRUE(test::visibleNamed(pane, QStringLiteral("nothing-expands")));
    pane.add("dev.zed.Zed");
    EXPECT_EQ(f.store.settings().includedApps, Ids{"dev.zed.Zed"});
    EXPECT_FALSE(test::visibleNamed(pane, QStringLiteral("nothing-expands")));

    // In only-these mode, switching off an app with no choice drops it.
    pane.setExpands("dev.zed.Zed", false);
    EXPECT_TRUE(pane.shownApps().empty());
}

// The running app is offered by the picker, found among visible top-level windows by its object
// name. Choosing its row adds it as the add action does.
TEST(AppsPane, AddThroughThePicker)
{
    AppsFixture f;
    f.catalogue.runningApps = {{"org.gnome.gedit", "Text Editor", "", 5}};
    AppsPane pane(f.services, f.toast);
    test::titled(pane, QStringLiteral("Add an App…"))->click();
    for (auto* w : QApplication::topLevelWidgets()) {
        if (auto* picker = w->findChild<app::RunningAppPicker*>(QStringLiteral("running-app-picker"));
            picker && w->isVisible()) {
            picker->chooseRow("org.gnome.gedit");
            break;
        }
    }
    EXPECT_EQ(pane.shownApps(), Ids{"org.gnome.gedit"});
}
