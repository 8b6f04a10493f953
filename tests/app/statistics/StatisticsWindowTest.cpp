// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScrollArea>

#include "EventLoopWait.h"
#include "JsonRecords.h"
#include "WindowDrag.h"
#include "app/common/LocaleFormat.h"
#include "app/statistics/DayChart.h"
#include "app/statistics/StatisticsWindow.h"
#include "ui/Appearance.h"
#include "ui/TokenLabel.h"

using namespace typlark;
using app::StatisticsWindow;
using nlohmann::json;

namespace {

core::Date at(const char* iso)
{
    return *core::parseIso8601(iso);
}

struct Week {
    core::Date now = at("2025-03-07T15:30:00Z");
    core::Settings settings;
    std::vector<json> records;
    std::vector<core::Snippet> snippets;
    std::vector<std::int64_t> speeds;
    int reads = 0;

    Week()
    {
        const char* ids[] = {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "1B4E28BA-2FA1-11D2-883F-0016D3CCA427",
                             "6FA459EA-EE8A-3CA4-894E-DB77E160355E"};
        const char* labels[] = {"Email signature", "Street address", "Meeting link"};
        const char* apps[] = {"org.gnome.TextEditor", "debian-xterm", "firefox-esr"};
        const char* strategies[] = {"AXReplace", "KeyEvents", "Pasteboard"};
        for (int day = 6; day >= 0; --day) {
            for (int i = 0; i < 2 + day % 3 * 2; ++i) {
                const core::Date when = now - std::chrono::hours(24 * day) - std::chrono::minutes(30 * (i + 1));
                records.push_back({{"ts", core::iso8601Millis(when)},
                                   {"kind", "expansion"},
                                   {"outcome", "inserted"},
                                   {"snippetID", ids[(i + day) % 3]},
                                   {"label", labels[(i + day) % 3]},
                                   {"app", apps[i % 3]},
                                   {"strategy", strategies[(i * day) % 3]},
                                   {"abbreviationLength", 4},
                                   {"expansionLength", 60 + 7 * i},
                                   {"ms", 8 + 3 * i}});
            }
        }
        records.push_back({{"ts", core::iso8601Millis(now - std::chrono::hours(3))},
                           {"kind", "expansion"},
                           {"outcome", "near-miss"}});
        for (int n = 0; n < 14; ++n) {
            core::Snippet s;
            s.id = core::Uuid::random();
            s.label = "Unused snippet " + std::to_string(n + 1);
            s.abbreviation = "un" + std::to_string(n + 1);
            s.createdAt = now - std::chrono::hours(24 * (40 - n));
            snippets.push_back(s);
        }
    }

    StatisticsWindow::Dependencies deps()
    {
        StatisticsWindow::Dependencies d;
        d.records = [this](core::Date since, const app::RecordVisitor& visit) {
            ++reads;
            test::jsonRecords(records)(since, visit);
        };
        d.snippets = [this] { return snippets; };
        d.settings = [this] { return settings; };
        d.setTypingSpeed = [this](std::int64_t wpm) {
            speeds.push_back(wpm);
            settings.typingSpeed = wpm;
        };
        d.appName = [](const std::string& id) {
            return id == "org.gnome.TextEditor" ? std::string("Text Editor") : id;
        };
        d.trigger = [](const core::Snippet& s) { return ";" + s.abbreviation; };
        d.now = [this] { return now; };
        return d;
    }
};

QStringList texts(const QWidget& w)
{
    QStringList out;
    // TokenLabel has no meta-object of its own, so qobject_cast cannot tell it apart.
    for (auto* child : w.findChildren<QWidget*>()) {
        if (auto* label = dynamic_cast<ui::TokenLabel*>(child)) {
            out << label->fullText();
        }
    }
    return out;
}

void save(QWidget& w, const QString& name)
{
    QDir().mkpath(TYPLARK_TEST_OUTPUT);
    w.grab().save(QStringLiteral(TYPLARK_TEST_OUTPUT "/") + name);
}

class InUtc : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};

} // namespace

TEST_F(InUtc, FiguresRangesAndTimeSaved)
{
    Week week;
    StatisticsWindow window(week.deps());
    window.show();
    EXPECT_EQ(week.reads, 1);
    EXPECT_EQ(window.days(), 30);
    EXPECT_EQ(window.stats().nearMisses, 1);
    EXPECT_TRUE(texts(window).contains("NEVER USED"));
    EXPECT_TRUE(texts(window).contains("and 2 more"));

    // Today: no chart, and the range is read again.
    window.setRange(1);
    EXPECT_EQ(week.reads, 2);
    EXPECT_FALSE(texts(window).contains("PER DAY"));
    window.setRange(7);
    EXPECT_TRUE(texts(window).contains("PER DAY"));

    // A 3-day retention: a note, and switching to a year reads nothing new.
    week.settings.logRetentionDays = 3;
    window.settingsChanged();
    EXPECT_EQ(window.days(), 3);
    ASSERT_TRUE(window.retentionNote());
    const int reads = week.reads;
    window.setRange(365);
    EXPECT_EQ(week.reads, reads);

    // Time saved follows the typing speed without reading the log.
    week.records = {{{"ts", core::iso8601Millis(week.now)},
                     {"kind", "expansion"},
                     {"outcome", "inserted"},
                     {"abbreviationLength", 0},
                     {"expansionLength", 1000}}};
    window.rebuild();
    EXPECT_EQ(window.timeSavedText(), "5 min");
    week.settings.typingSpeed = 100;
    window.settingsChanged();
    EXPECT_EQ(window.timeSavedText(), "2 min");
    week.settings.typingSpeed = 0;
    window.settingsChanged();
    EXPECT_EQ(window.timeSavedText(), "Under a minute");

    week.records.clear();
    window.rebuild();
    EXPECT_EQ(window.timeSavedText(), "None yet");
    EXPECT_TRUE(texts(window).contains("Nothing expanded in the last 3 days."));
}

TEST_F(InUtc, ChartBarsAndWording)
{
    const app::LocaleFormat us("en_US");
    const core::Date now = at("2025-05-10T12:00:00Z");
    const std::map<core::Date, std::int64_t> counts = {
        {at("2025-05-09T00:00:00Z"), 1}, {at("2025-05-10T00:00:00Z"), 100}, {at("2025-01-01T00:00:00Z"), 400}};
    auto bars = app::DayChart::bars(counts, 7, now, us);
    ASSERT_EQ(bars.size(), 7u);
    EXPECT_EQ(bars.back().tooltip, "May 10: 100");
    EXPECT_EQ(bars.front().tooltip, "May 4: 0");
    EXPECT_EQ(bars.front().height, 3); // a stub
    EXPECT_EQ(bars.back().height, 21); // the peak is the whole range's busiest day
    bars = app::DayChart::bars({{at("2025-05-09T00:00:00Z"), 1}, {at("2025-05-10T00:00:00Z"), 100}}, 7, now, us);
    EXPECT_EQ(bars.back().height, 84);
    EXPECT_EQ(bars[5].height, 3); // 0.84 raised to the minimum
    EXPECT_EQ(app::DayChart::bars(counts, 365, now, us).size(), 60u);
    EXPECT_EQ(StatisticsWindow::chartTitle(7), "Per day");
    EXPECT_EQ(StatisticsWindow::chartTitle(365), "Per day, last 60 days");
    EXPECT_EQ(StatisticsWindow::speedValue(0), "None yet");
    EXPECT_EQ(StatisticsWindow::speedValue(12.9), "12 ms");
    EXPECT_EQ(StatisticsWindow::timeSaved(10, 20, 40), "None yet");
}

// The window moves by a drag on its background, above the masthead.
TEST(StatisticsWindow, ADragOnTheBackgroundMovesIt)
{
    Week week;
    StatisticsWindow window(week.deps());
    window.show();
    EXPECT_TRUE(test::followsADragAboveTheMasthead(window));
}

TEST_F(InUtc, Screenshots)
{
    for (const auto appearance : {ui::Appearance::Light, ui::Appearance::Dark}) {
        const QString suffix = appearance == ui::Appearance::Light ? "light" : "dark";
        Week week;
        StatisticsWindow window(week.deps());
        ui::applyAppearance(window, appearance);
        window.resize(800, 1500);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(typlark::test::waitUntil(
            typlark::test::runningEvents, [&] { return window.isActiveWindow(); }, std::chrono::seconds(5)));
        window.setRange(7);
        QApplication::processEvents();
        // Opened, no control holds the keyboard, so none draws a focus ring.
        QWidget* focused = QApplication::focusWidget();
        EXPECT_TRUE(focused == nullptr || focused == &window) << focused->metaObject()->className();
        save(window, "statistics-week-" + suffix + ".png");
    }
}
