// SPDX-License-Identifier: GPL-3.0-or-later
// The settings window: its tabs, show(), the rail and page, the guide.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <set>

#include "SettingsFixture.h"
#include "WindowDrag.h"
#include "app/settings/SettingsRail.h"
#include "app/settings/SettingsRoot.h"
#include "app/settings/SettingsWindow.h"
#include "app/settings/StandardPages.h"
#include "app/settings/TyplarkPageGuide.h"
#include "ui/ScrollFade.h"

using namespace typlark;
using namespace std::chrono_literals;
using app::SettingsTab;
namespace Tabs = app::SettingsTabs;

// One row per tab checks the rail order, the raw round-trip, the title and the guide texts.
TEST(SettingsTab, TextsPerTab)
{
    struct Case {
        SettingsTab tab;
        const char* raw;
        const char* title;
    };
    const Case cases[] = {
        {SettingsTab::general, "general", "General"},
        {SettingsTab::expansion, "expansion", "Expansion"},
        {SettingsTab::appearance, "appearance", "Editor & Tray"},
        {SettingsTab::apps, "apps", "Apps"},
        {SettingsTab::suggestions, "suggestions", "Suggestions"},
        {SettingsTab::permissions, "permissions", "Permissions"},
        {SettingsTab::sync, "sync", "Sync"},
        {SettingsTab::advanced, "advanced", "Scripts & AI"},
        {SettingsTab::about, "about", "About"},
    };
    // Asserting the count first keeps Tabs::all[i] in range and catches a tab added without a row.
    ASSERT_EQ(std::size(cases), Tabs::all.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(Tabs::all[i], c.tab) << "rail order";
        EXPECT_EQ(Tabs::toRaw(c.tab), c.raw);
        EXPECT_EQ(Tabs::fromRaw(c.raw), c.tab);
        EXPECT_EQ(Tabs::title(c.tab), QString::fromUtf8(c.title));
        EXPECT_FALSE(Tabs::summary(c.tab).isEmpty()) << c.raw;
        EXPECT_FALSE(Tabs::instructions(c.tab).isEmpty()) << c.raw;
        const auto related = Tabs::related(c.tab);
        EXPECT_FALSE(related.empty()) << c.raw;
        // Every tab must link to some other tab and never to itself.
        EXPECT_EQ(std::count(related.begin(), related.end(), c.tab), 0) << c.raw << " is related to itself";
        // Linux words: none of the Mac's places in what the page says.
        QStringList texts = Tabs::instructions(c.tab);
        texts.append(Tabs::summary(c.tab));
        for (const QString& text : texts) {
            for (const char* word : {"Mac", "Finder", "Dock", "macOS", "System Settings", "iCloud", "Keychain"}) {
                EXPECT_FALSE(text.contains(QString::fromLatin1(word))) << c.raw << ": " << text.toStdString();
            }
        }
    }
    // fromRaw matches only the exact raw values, so a capitalised title or a partial word gives
    // nothing.
    EXPECT_FALSE(Tabs::fromRaw("General").has_value()) << "case-sensitive";
    EXPECT_FALSE(Tabs::fromRaw("scripts").has_value());
}

namespace {

// Builds a real SettingsWindow over the fixture's services. The present callback records and shows
// each widget it is given, and onTabShown records each tab's raw name.
struct WindowFixture : test::SettingsFixture {
    std::vector<QWidget*> presented;
    std::vector<std::string> shownTabs;
    std::unique_ptr<app::SettingsWindow> window;

    // tweak runs before the window is built, so the window sees the changed services from the
    // start.
    explicit WindowFixture(const std::function<void(app::SettingsServices&)>& tweak = {})
    {
        if (tweak) {
            tweak(services);
        }
        window = std::make_unique<app::SettingsWindow>(services, app::standardPages(), [this](QWidget* w) {
            presented.push_back(w);
            w->show();
        });
        window->root().onTabShown = [this](std::string_view raw) { shownTabs.emplace_back(raw); };
    }
    // The window goes first and posted deferred deletes are flushed while the base fixture's
    // services and fakes still exist, since the widgets refer to them.
    ~WindowFixture()
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    app::SettingsState& state() { return window->state(); }
    int scroll() { return window->root().scrollArea()->verticalScrollBar()->value(); }
    void settle()
    {
        // Processes events until the root's animated scroll has ended.
        test::waitUntil(test::runningEvents, [this] { return !window->root().scrolling(); });
    }
};

} // namespace

// show takes an optional tab, a flag that opens the guide, and an optional section.
TEST(SettingsWindow, ShowChoosesTheTab)
{
    WindowFixture f;
    EXPECT_EQ(f.window->windowTitle(), QStringLiteral("Typlark Settings"));
    EXPECT_EQ(f.window->size(), QSize(960, 680));
    EXPECT_EQ(f.window->minimumSize(), QSize(960, 600));
    EXPECT_EQ(f.window->maximumSize(), QSize(1240, 3000));

    f.window->show(std::nullopt, false, std::nullopt);
    EXPECT_EQ(f.state().tab(), SettingsTab::general) << "a closed window without a tab opens on General";
    f.window->show(SettingsTab::advanced, false, std::nullopt);
    EXPECT_EQ(f.state().tab(), SettingsTab::advanced);
    f.window->show(std::nullopt, false, std::nullopt);
    EXPECT_EQ(f.state().tab(), SettingsTab::advanced) << "an open window keeps its tab";
    // Each show call presents the window, including ones that keep the current tab.
    EXPECT_EQ(f.presented.size(), 3u) << "every call presents";
    const auto* state = &f.state();
    f.window->close();
    f.window->show(std::nullopt, false, std::nullopt);
    EXPECT_EQ(f.state().tab(), SettingsTab::general) << "closed, then no tab: General";
    // Closing only hides, so the state object is the same one and reopening without a tab resets
    // it to General.
    EXPECT_EQ(&f.state(), state) << "closing only hides: the same window state";
    f.window->show(SettingsTab::sync, false, std::nullopt);
    EXPECT_EQ(f.state().tab(), SettingsTab::sync);
}

TEST(SettingsWindow, TabThenSectionThenGuide)
{
    WindowFixture f;
    f.window->show(SettingsTab::suggestions, false, std::nullopt);
    f.state().setShowingHelp(true);
    ASSERT_TRUE(f.window->root().guide());
    EXPECT_EQ(f.window->root().guide()->tab(), SettingsTab::suggestions);

    // The tab changes at once, the section scroll starts at 200 ms and the guide opens at 300 ms,
    // all on the manual scheduler.
    f.window->show(SettingsTab::general, true, QStringLiteral("shortcuts"));
    EXPECT_EQ(f.state().tab(), SettingsTab::general);
    EXPECT_FALSE(f.state().showingHelp()) << "the tab change closes the guide at once";
    EXPECT_EQ(f.scroll(), 0) << "and shows the page's top";
    EXPECT_EQ(f.shownTabs.back(), "general");

    // At 199 ms nothing scrolls; one more millisecond reaches the 200 ms mark.
    f.scheduler.advance(199ms);
    EXPECT_FALSE(f.window->root().scrolling());
    f.scheduler.advance(1ms);
    EXPECT_TRUE(f.window->root().scrolling()) << "the section at 0.2 s";
    EXPECT_FALSE(f.state().scrollTarget().has_value()) << "the target is cleared";
    f.settle();
    const int atSection = f.scroll();
    EXPECT_GT(atSection, 0);
    EXPECT_FALSE(f.state().showingHelp());
    // 200 ms plus these 100 ms reaches the 300 ms mark for the guide.
    f.scheduler.advance(100ms);
    EXPECT_TRUE(f.state().showingHelp()) << "the guide at 0.3 s";
    ASSERT_TRUE(f.window->root().guide());
    EXPECT_EQ(f.window->root().guide()->tab(), SettingsTab::general);

    // The same section again scrolls again.
    f.state().setShowingHelp(false);
    // Back at the top, so reaching the same offset proves the repeated section scrolled again.
    f.window->root().scrollArea()->verticalScrollBar()->setValue(0);
    f.window->show(std::nullopt, false, QStringLiteral("shortcuts"));
    f.scheduler.advance(200ms);
    f.settle();
    EXPECT_EQ(f.scroll(), atSection);

    // A section no page has moves nothing and is cleared all the same.
    f.window->root().scrollArea()->verticalScrollBar()->setValue(0);
    // An unknown section still clears the target at 200 ms, and no scroll starts.
    f.window->show(std::nullopt, false, QStringLiteral("no-such-section"));
    f.scheduler.advance(200ms);
    EXPECT_FALSE(f.window->root().scrolling());
    EXPECT_FALSE(f.state().scrollTarget().has_value());
}

TEST(SettingsWindow, RailAndPage)
{
    WindowFixture f;
    f.window->show(std::nullopt, false, std::nullopt);
    auto& root = f.window->root();
    std::vector<SettingsTab> listed = root.tabs();
    EXPECT_EQ(listed, std::vector<SettingsTab>(Tabs::all.begin(), Tabs::all.end()));
    // The rail keeps a fixed width of 214 and shows the fake's shortcut.
    EXPECT_EQ(root.rail()->width(), 214);
    EXPECT_EQ(root.rail()->shortcutShown(), QStringLiteral("Ctrl+Shift+Space"));

    auto* entry = static_cast<QAbstractButton*>(root.rail()->entry(SettingsTab::advanced));
    ASSERT_TRUE(entry);
    entry->click();
    EXPECT_EQ(f.state().tab(), SettingsTab::advanced);
    EXPECT_TRUE(entry->isChecked());
    EXPECT_EQ(root.titleShown(), QStringLiteral("Scripts & AI"));
    EXPECT_EQ(root.summaryShown(), Tabs::summary(SettingsTab::advanced));
    EXPECT_EQ(f.shownTabs.back(), "advanced");

    // Clicking the selected entry changes nothing: the page is not rebuilt.
    const auto* page = root.page();
    // Clicking the checked entry again keeps the same page object.
    entry->click();
    EXPECT_EQ(root.page(), page);

    // With no combo stored, publishing changed makes the rail show "Not set".
    f.shortcut.combo.reset();
    f.shortcut.changed.publish();
    EXPECT_EQ(root.rail()->shortcutShown(), QStringLiteral("Not set"));
}

TEST(SettingsWindow, GuideNavigatesAndCloses)
{
    WindowFixture f;
    f.window->show(SettingsTab::advanced, false, std::nullopt);
    f.state().setShowingHelp(true);
    auto* guide = f.window->root().guide();
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->width(), 550);
    QStringList links;
    QAbstractButton* expansion = nullptr;
    for (auto* b : guide->findChildren<QAbstractButton*>()) {
        links << b->text();
        if (b->text() == QStringLiteral("Expansion")) {
            expansion = b;
        }
    }
    // The guide for Scripts & AI has one related-tab link followed by Done, in that order.
    EXPECT_EQ(links, (QStringList{QStringLiteral("Expansion"), QStringLiteral("Done")}));
    ASSERT_TRUE(expansion);
    // A related link switches the tab and closes the guide, removing its widget.
    expansion->click();
    EXPECT_EQ(f.state().tab(), SettingsTab::expansion);
    EXPECT_FALSE(f.state().showingHelp());
    EXPECT_FALSE(f.window->root().guide());

    // Escape closes the guide and leaves the tab.
    f.state().setShowingHelp(true);
    ASSERT_TRUE(f.window->root().guide());
    // Escape goes to the guide widget itself; it closes the guide and keeps the tab.
    QTest::keyClick(f.window->root().guide(), Qt::Key_Escape);
    EXPECT_FALSE(f.state().showingHelp());
    EXPECT_EQ(f.state().tab(), SettingsTab::expansion);
}

// Saves a shot of every tab in light and dark, at the default and minimum height, plus the guide
// at the default height.
TEST(SettingsWindow, Screenshots)
{
    for (const auto appearance : {ui::Appearance::Light, ui::Appearance::Dark}) {
        // The palette is set for the whole application before each window is built and is reset to
        // light at the end, so later tests start light.
        QApplication::setPalette(ui::kitPalette(appearance));
        for (const QSize size : {QSize(960, 680), QSize(960, 600)}) {
            // A fresh fixture for each size and appearance, with a stored OpenAI key and an
            // available update so those rows show filled in.
            WindowFixture f([](app::SettingsServices& s) { s.moveLocationWord = QStringLiteral("from Downloads"); });
            f.keys->put(core::AIRequest::Provider::openai, "sk-test");
            f.updates.state = test::FakeUpdates::Availability::available;
            f.window->resize(size);
            f.window->show(std::nullopt, false, std::nullopt);
            for (const SettingsTab tab : f.window->root().tabs()) {
                f.window->show(tab, false, std::nullopt);
                if (tab == SettingsTab::advanced) {
                    // The Scripts & AI page fills in only after its keyring jobs answer through
                    // the posted timer. The shot waits for the page's children, then for 300 ms
                    // more of events.
                    test::waitUntil(test::runningEvents, [&] {
                        return f.keys && !f.window->root().page()->findChildren<QWidget*>().isEmpty();
                    });
                    test::waitUntil(
                        test::runningEvents, [] { return false; }, 300ms);
                }
                QCoreApplication::processEvents();
                // For example, "settings-advanced-dark-minimum" for the Scripts & AI tab in dark
                // at 600 high.
                const QString name = QStringLiteral("settings-%1-%2-%3")
                                         .arg(QString::fromUtf8(Tabs::toRaw(tab)), test::appearanceName(appearance),
                                              size.height() == 680 ? QStringLiteral("default")
                                                                   : QStringLiteral("minimum"));
                test::saveShot(*f.window, name);
            }
            // The guide shot is taken only once per appearance, at the default size.
            if (size.height() == 680) {
                f.window->show(SettingsTab::advanced, false, std::nullopt);
                f.state().setShowingHelp(true);
                QCoreApplication::processEvents();
                test::saveShot(*f.window->root().guide(),
                               QStringLiteral("settings-guide-") + test::appearanceName(appearance));
            }
        }
    }
    QApplication::setPalette(ui::kitPalette(ui::Appearance::Light));
}

// A different theme builds a new page in that theme; applying the current theme again keeps the
// page.
TEST(SettingsWindow, ANewThemeRebuildsThePageInIt)
{
    WindowFixture f;
    ui::applyAppearance(*f.window, ui::Appearance::Light);
    f.window->show(SettingsTab::general, false, std::nullopt);
    const auto* before = f.window->root().page();
    ui::applyAppearance(*f.window, ui::Appearance::Dark);
    EXPECT_NE(f.window->root().page(), before);
    EXPECT_EQ(ui::appearanceOf(*f.window->root().page()), ui::Appearance::Dark);
    const auto* dark = f.window->root().page();
    ui::applyAppearance(*f.window, ui::Appearance::Dark);
    EXPECT_EQ(f.window->root().page(), dark) << "the same theme again changes nothing";
}

TEST(SettingsTab, NamedFindsTheTabForALooseWord)
{
    // As these cases show, matching ignores case, spaces, punctuation and a trailing digit, and
    // accepts the older title, yet a longer phrase, bare digits or a non-ASCII letter give none.
    const std::pair<const char*, std::optional<SettingsTab>> cases[] = {
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"2024", std::nullopt},
        {"Update", SettingsTab::about},
        {"updates", SettingsTab::about},
        {"check-updates", std::nullopt},
        {"APPEARANCE", SettingsTab::appearance},
        {"Editor & Tray", SettingsTab::appearance},
        {"editor-tray", SettingsTab::appearance},
        // The earlier title, in links written before.
        {"Editor & Menu Bar", SettingsTab::appearance},
        {"Scripts & AI", SettingsTab::advanced},
        {"scripts-ai", SettingsTab::advanced},
        {"Sync2", SettingsTab::sync},
        {"general", SettingsTab::general},
        {"General!", SettingsTab::general},
        {"ÄBOUT", std::nullopt},
    };
    for (const auto& [word, tab] : cases) {
        EXPECT_EQ(Tabs::named(word), tab) << word;
    }
    // The exact lookup takes only raw values.
    EXPECT_EQ(Tabs::fromRaw("General"), std::nullopt);
    EXPECT_EQ(Tabs::fromRaw("general"), SettingsTab::general);
}

// The fades show only when the page overflows, and switching from a long page to a short one must
// hide them at once.
TEST(SettingsWindow, OnlyAPageThatOverflowsSaysMoreBelow)
{
    WindowFixture f;
    f.window->resize(960, 680);
    f.window->show(std::nullopt, false, std::nullopt);
    auto* scroll = f.window->root().findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // The fades are the viewport's children beside the page.
    auto fadeShown = [scroll] {
        for (QWidget* child : scroll->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child != scroll->widget() && child->isVisible()) {
                return true;
            }
        }
        return false;
    };
    // A long page then short ones: the page that fits shows no fade at once,
    // not one fading out of the page before.
    for (const SettingsTab tab :
         {SettingsTab::expansion, SettingsTab::apps, SettingsTab::expansion, SettingsTab::permissions}) {
        // Labels any failure with the tab, since expansion appears twice in the sequence.
        SCOPED_TRACE(Tabs::toRaw(tab));
        f.window->show(tab, false, std::nullopt);
        QCoreApplication::processEvents();
        const QScrollBar* bar = scroll->verticalScrollBar();
        // A scroll maximum above 6 is what the test treats as overflow, and only the expansion
        // page overflows at 960 by 680.
        EXPECT_EQ(tab == SettingsTab::expansion, bar->maximum() > 6);
        // Checked right after one event pass, so a fade still showing from the previous long page
        // fails the check.
        EXPECT_EQ(fadeShown(), bar->maximum() > 6);
    }
}

// The window moves by its body, not only by the window manager's title bar.
TEST(SettingsWindow, ADragOnTheBackgroundMovesIt)
{
    WindowFixture f;
    f.window->show(app::SettingsTab::general, false, std::nullopt);
    QCoreApplication::processEvents();
    // The press lands 8 pixels in from the top and right edges, on the window's background.
    EXPECT_TRUE(test::followsADragAt(*f.window, QPoint(f.window->width() - 8, 8)));
}
