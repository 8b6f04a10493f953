// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "MarkContrast.h"
#include "app/menubar/StatusItemController.h"
#include "app/menubar/StatusMenu.h"
#include "core/ManualScheduler.h"

using namespace typlark::app;

namespace {

// Each test builds its own Fixture, and the clock is declared before the scheduler so the
// scheduler is built from an already constructed clock. Timers run only when a test calls
// scheduler.advance, so flash and delayed-open timings can be checked to the millisecond.
struct Fixture {
    typlark::core::ManualClock clock;
    typlark::core::ManualScheduler scheduler{clock};
    // Counts calls to the inputs callback, which the tests read as the number of menu rebuilds.
    int rebuilds = 0;
    // showCount and count are read each time the controller calls back, so a test changes them and
    // then calls applyCount to make the controller see the new values.
    bool showCount = false;
    int count = 0;
    std::vector<std::string> logged;

    // The callbacks capture this, so the Fixture must outlive the controller; each test declares f
    // before item, so item is destroyed first.
    std::unique_ptr<StatusItemController> make()
    {
        StatusItemController::Dependencies d;
        // Each call counts one rebuild and returns default inputs; the menu's content does not
        // matter to these tests.
        d.inputs = [this] {
            ++rebuilds;
            return StatusMenuInputs{};
        };
        d.showCount = [this] { return showCount; };
        d.snippetCount = [this] { return count; };
        d.log = [this](const std::string& s) { logged.push_back(s); };
        return std::make_unique<StatusItemController>(d, scheduler);
    }
};

// Renders the icon at a fixed 22x22 so two icons can be compared pixel for pixel with QImage
// equality.
QImage imageOf(const QIcon& icon)
{
    return icon.pixmap(22, 22).toImage();
}

} // namespace

TEST(StatusItem, TooltipAndMarkFollowTheState)
{
    Fixture f;
    auto item = f.make();
    EXPECT_EQ(item->toolTip(), "Typlark");
    const QImage normal = imageOf(item->currentIcon());
    // The holder's name passed to secureInputHeldBy appears in the tooltip, and the mark must
    // differ from the normal one.
    item->apply(MenuBarState::secureInputHeldBy("Kate"));
    EXPECT_EQ(item->toolTip(), "Typlark: paused while Kate has the keyboard");
    EXPECT_NE(imageOf(item->currentIcon()), normal);
    item->apply(MenuBarState::permissionMissing());
    EXPECT_EQ(item->toolTip(), "Typlark: a permission is missing");
}

// Flashes at t=0 and t=100 ms. At t=250 the mark still reads as flashing, and at t=300, 200 ms
// after the second flash, it is back to plain, so the later flash decides when dimming ends.
TEST(StatusItem, TwoFlashesKeepTheMarkDimmedUntilTheLastEnds)
{
    Fixture f;
    auto item = f.make();
    const QImage plain = imageOf(item->currentIcon());
    item->flash();
    EXPECT_TRUE(item->flashing());
    EXPECT_NE(imageOf(item->currentIcon()), plain);
    f.scheduler.advance(std::chrono::milliseconds(100));
    item->flash();
    f.scheduler.advance(std::chrono::milliseconds(150)); // 250 ms after the first
    EXPECT_TRUE(item->flashing());
    f.scheduler.advance(std::chrono::milliseconds(50)); // 200 ms after the second
    EXPECT_FALSE(item->flashing());
    EXPECT_EQ(imageOf(item->currentIcon()), plain);
}

TEST(StatusItem, CountIsDrawnOnTheMarkWhenAskedFor)
{
    Fixture f;
    auto item = f.make();
    const QImage plain = imageOf(item->currentIcon());
    f.showCount = true;
    // A count of zero still changes the mark while showCount is true; only showCount=false brings
    // back the plain image.
    f.count = 0;
    item->applyCount();
    EXPECT_NE(imageOf(item->currentIcon()), plain);
    f.showCount = false;
    item->applyCount();
    EXPECT_EQ(imageOf(item->currentIcon()), plain);
}

TEST(StatusItem, MenuIsRebuiltOnApplyOnlyWhileClosed)
{
    Fixture f;
    auto item = f.make();
    const int before = f.rebuilds;
    item->apply(MenuBarState::disabled());
    // A state change while the menu is closed asks for inputs exactly once.
    EXPECT_EQ(f.rebuilds, before + 1);
    item->popUpMenu(); // rebuilt as it opens
    ASSERT_TRUE(item->menuIsOpen());
    const int open = f.rebuilds;
    // With the menu open, apply changes the tooltip but asks for no inputs, so the open menu's
    // rows stay as they are.
    item->apply(MenuBarState::normal());
    EXPECT_EQ(f.rebuilds, open);
    EXPECT_EQ(item->toolTip(), "Typlark");
    // Closes the menu so no popup outlives the test.
    item->menu()->close();
}

TEST(StatusItem, OpenMenuWaitsOneSecond)
{
    Fixture f;
    auto item = f.make();
    item->openMenu();
    // Nothing opens at 999 ms; the menu opens only when the full second has passed.
    f.scheduler.advance(std::chrono::milliseconds(999));
    EXPECT_FALSE(item->menuIsOpen());
    f.scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(item->menuIsOpen());
    item->menu()->close();
}

// A desktop without a tray is known within a few seconds, so the window
// that takes the mark's place shows while the person is still looking.
TEST(StatusItem, NoTraySaidOnceAfterTheLastLook)
{
    // Only the fixture's scheduler and log are used here; this controller has a noTray callback
    // and no count callbacks.
    Fixture f;
    int windows = 0;
    auto item = [&] {
        StatusItemController::Dependencies d;
        d.inputs = [] { return StatusMenuInputs{}; };
        d.log = [&](const std::string& s) { f.logged.push_back(s); };
        d.noTray = [&] { ++windows; };
        return std::make_unique<StatusItemController>(d, f.scheduler);
    }();
    ASSERT_FALSE(item->trayAvailable()) << "the offscreen platform has no tray";
    // Stops 1 ms short of noTrayAfter to show that the window is not raised early.
    f.scheduler.advance(StatusItemController::noTrayAfter - std::chrono::milliseconds(1));
    EXPECT_EQ(windows, 0) << "a tray host starting with the session gets its moment";
    f.scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(windows, 1);
    EXPECT_LE(StatusItemController::noTrayAfter, std::chrono::seconds(3));
    // A further minute raises no second window and writes no second log line.
    f.scheduler.advance(std::chrono::seconds(60));
    EXPECT_EQ(windows, 1);
    ASSERT_EQ(f.logged.size(), 1u);
    EXPECT_NE(f.logged[0].find("no tray"), std::string::npos);
}

// Tray hosts draw the mark on panels of their own colour, light or dark
// whatever our theme: every state's mark reads at 3:1 or better on a light
// and on a dark panel in both appearances.
TEST(StatusItem, TheMarkReadsOnLightAndDarkPanels)
{
    // One light and one dark panel colour, used as backgrounds for every mark.
    const QColor panels[] = {QColor(0xDC, 0xDA, 0xD5), QColor(0x1E, 0x1E, 0x1E)};
    const MenuBarState states[] = {MenuBarState::normal(), MenuBarState::disabled(), MenuBarState::permissionMissing(),
                                   MenuBarState::secureInputHeldBy("Firefox")};
    for (const auto appearance : {typlark::ui::Appearance::Light, typlark::ui::Appearance::Dark}) {
        for (const auto& state : states) {
            // markIcon is called statically, so the check needs no controller and no tray.
            const QImage mark = imageOf(StatusItemController::markIcon(state, appearance, std::nullopt, false));
            for (const QColor& panel : panels) {
                // The mark is put on the panel colour and measured against it; on failure the
                // message names the state, theme and panel.
                EXPECT_GE(typlark::test::markContrast(typlark::test::onPanel(mark, panel), panel), 3.0)
                    << statusItemImage(state) << " in "
                    << (appearance == typlark::ui::Appearance::Light ? "light" : "dark") << " on "
                    << panel.name().toStdString();
            }
        }
    }
}
