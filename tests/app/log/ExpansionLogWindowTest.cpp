// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>

#include "../statistics/JsonRecords.h"
#include "WindowDrag.h"
#include "app/common/LocalDays.h"
#include "app/log/ExpansionLogWindow.h"
#include "app/log/LogListView.h"
#include "ui/Appearance.h"

using namespace typlark;
using app::ExpansionLogWindow;
using nlohmann::json;

namespace {

// A week of expansions ending at a fixed "now", in the test's own zone.
struct Week {
    // Fixed instant that every record time and the window's "now" derive from, so counts and day
    // headings come out the same whenever the tests run.
    core::Date now = *core::parseIso8601("2025-03-07T15:30:00Z");
    // The settings dependency captures this and reads the field on each call, so a test can change
    // logRetentionDays and then call settingsChanged or reload to make the window see it.
    core::Settings settings;
    std::vector<json> records;
    std::vector<std::optional<core::Uuid>> opened;
    std::vector<QUrl> links;
    // Counts calls to the records dependency; the tests compare it before and after an action to
    // tell a reread of the log from filtering in memory.
    int reads = 0;

    Week()
    {
        const char* labels[] = {"Email signature", "Street address", "Meeting link", "Thanks a lot", "Bug template"};
        const char* apps[] = {"org.gnome.TextEditor", "debian-xterm", "firefox-esr"};
        const char* strategies[] = {"AXReplace", "KeyEvents", "Pasteboard"};
        // Seven days, oldest first, four per day: 28 records. Within a day they sit 47 minutes
        // apart, the last 47 minutes before now, so the first is 188 minutes before. With now at
        // 15:30 UTC that is 12:22, so all four stay on their own calendar day.
        for (int day = 6; day >= 0; --day) {
            for (int i = 0; i < 4; ++i) {
                const core::Date at = now - std::chrono::hours(24 * day) - std::chrono::minutes(47 * (4 - i));
                // Labels, apps and strategies cycle with different moduli so neighbouring rows
                // differ, but every record shares one snippetID, so any label clicked must open
                // that id.
                json r = {{"ts", core::iso8601Millis(at)},
                          {"kind", "expansion"},
                          {"message", "m"},
                          {"outcome", "inserted"},
                          {"label", labels[(day + i) % 5]},
                          {"app", apps[(day + i) % 3]},
                          {"strategy", strategies[(day * 2 + i) % 3]},
                          {"expansionLength", 20 + 13 * i},
                          {"snippetID", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}};
                // True on days 6, 4, 2 and 0: four near misses, which carry no expansionLength.
                if (i == 1 && day % 2 == 0) {
                    r["outcome"] = "near-miss";
                    r["key"] = "Space";
                    r["fires"] = "Tab";
                    r.erase("expansionLength");
                }
                // One undo today and one failure yesterday. With the four near misses, five
                // records count as skipped in the first test, but the undo does not, which leaves
                // 23 of 28.
                if (i == 2 && day == 0) {
                    r["outcome"] = "undo-inserted";
                }
                if (i == 3 && day == 1) {
                    r["outcome"] = "failed";
                    r["reason"] = "the text field stopped answering while the snippet was pasted";
                }
                records.push_back(r);
            }
        }
    }

    ExpansionLogWindow::Dependencies deps()
    {
        ExpansionLogWindow::Dependencies d;
        // Bumps reads before handing the query to test::jsonRecords, so every read the window
        // makes is counted.
        d.records = [this](core::Date since, const app::RecordVisitor& visit) {
            ++reads;
            test::jsonRecords(records)(since, visit);
        };
        d.settings = [this] { return settings; };
        // Only one id gets a display name; any other id comes back unchanged.
        d.appName = [](const std::string& id) {
            return id == "org.gnome.TextEditor" ? std::string("Text Editor") : id;
        };
        d.showEditor = [this](const std::optional<core::Uuid>& id) { opened.push_back(id); };
        d.inAppLinks = [this](const QUrl& url) { links.push_back(url); };
        d.now = [this] { return now; };
        return d;
    }
};

// Writes a PNG of the widget's current rendering into the test output directory, creating the
// directory first.
void save(QWidget& w, const QString& name)
{
    QDir().mkpath(TYPLARK_TEST_OUTPUT);
    w.grab().save(QStringLiteral(TYPLARK_TEST_OUTPUT "/") + name);
}

} // namespace

// TZ is set to UTC before the Week is built, so the window's local days line up with the UTC
// timestamps above.
TEST(ExpansionLogWindow, ShowsTheRangeWithCountAndEmptyStates)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    Week week;
    ExpansionLogWindow window(week.deps());
    window.show();
    // Showing the window reads the log once; the default range shows only today's four records.
    EXPECT_EQ(week.reads, 1);
    EXPECT_EQ(window.countText(), "4 of 4");
    EXPECT_EQ(window.emptyTitle(), "");

    // Changing the range rereads the log, unlike the filters below.
    window.setRange(7);
    EXPECT_EQ(week.reads, 2);
    EXPECT_EQ(window.countText(), "28 of 28");

    window.setShowSkipped(false);
    EXPECT_EQ(window.countText(), "23 of 28"); // near misses and the failure hidden; the undo stays
    window.setSearch(QStringLiteral("no such thing"));
    EXPECT_EQ(window.countText(), "0 of 28");
    EXPECT_EQ(window.emptyTitle(), "Nothing matches that filter.");
    window.setSearch(QString());
    window.setShowSkipped(true);
    EXPECT_EQ(week.reads, 2) << "filtering never reads the log";

    // A retention of 3 days with 7 picked: a note, and only 3 days read.
    week.settings.logRetentionDays = 3;
    // A retention of 3, below the 7 days picked, rereads the log and caps it to days 0 to 2: 3 × 4
    // = 12.
    window.settingsChanged();
    EXPECT_EQ(week.reads, 3);
    ASSERT_TRUE(window.retentionNote());
    EXPECT_EQ(*window.retentionNote(),
              "The log keeps 3 days, so this shows 3 days. [Change](typlark://settings/expansion)");
    EXPECT_EQ(window.countText(), "12 of 12");

    week.records.clear();
    // With no records left, the empty title names the 3 days actually shown, not the 7 picked.
    window.reload();
    EXPECT_EQ(window.emptyTitle(), "Nothing expanded in the last 3 days.");
}

TEST(ExpansionLogWindow, LabelOpensTheEditor)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    Week week;
    ExpansionLogWindow window(week.deps());
    window.show();
    auto* list = window.list();
    // Forces the layout now, so visualRect returns real geometry before any events have been
    // processed.
    list->doItemsLayout();
    // Row 0 is the TODAY heading; row 1 the newest entry.
    const QModelIndex index = list->model()->index(1, 0);
    const QRect rowRect = list->visualRect(index);
    // rows() maps view row 1 to its model entry. The delegate works out the label's rectangle from
    // it, so the click lands on the label whatever the styling.
    const auto entry = window.model().entry(list->rows().at(1).entry);
    const auto geometry = list->delegate().entryGeometry(rowRect, entry);
    const QPoint at = geometry.label.center().toPoint();
    // A press and then a release at the label's centre. The release reports NoButton as the button
    // state, since no button is held once it is let go.
    QMouseEvent press(QEvent::MouseButtonPress, at, list->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, list->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &press);
    QApplication::sendEvent(list->viewport(), &release);
    ASSERT_EQ(week.opened.size(), 1u);
    EXPECT_EQ(week.opened[0], core::Uuid::fromString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
}

// The window moves by a drag on its background, above the masthead.
TEST(ExpansionLogWindow, ADragOnTheBackgroundMovesIt)
{
    Week week;
    ExpansionLogWindow window(week.deps());
    window.show();
    EXPECT_TRUE(test::followsADragAboveTheMasthead(window));
}

TEST(ExpansionLogWindow, Screenshots)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    for (const auto appearance : {ui::Appearance::Light, ui::Appearance::Dark}) {
        const QString suffix = appearance == ui::Appearance::Light ? "light" : "dark";
        Week week;
        // A retention of 3 with range 7 puts the retention note into the week screenshot.
        week.settings.logRetentionDays = 3;
        ExpansionLogWindow window(week.deps());
        ui::applyAppearance(window, appearance);
        window.resize(760, 620);
        window.show();
        window.setRange(7);
        // Lets layout and painting settle before grab.
        QApplication::processEvents();
        save(window, "expansion-log-week-" + suffix + ".png");

        // The second shot is the empty state: no records, a one-day range and a retention long
        // enough that no note appears.
        week.records.clear();
        week.settings.logRetentionDays = 30;
        window.setRange(1);
        window.reload();
        QApplication::processEvents();
        save(window, "expansion-log-empty-" + suffix + ".png");
    }
}

// The list's rows are worked out from the visible entries and their days:
// each day's heading, then its entries, with the panel's first and last.
TEST(LogListModel, HeadingsThenEntriesPerDay)
{
    app::LogListModel rows;
    const core::Date monday = *core::parseIso8601("2025-03-03T00:00:00Z");
    const core::Date sunday = *core::parseIso8601("2025-03-02T00:00:00Z");
    // Each group gives its day, the position of its first entry in the first list, and a count.
    // Monday takes 4, 7 and 9, and Sunday takes 12. The group order sets the row order, so the
    // later day comes first.
    rows.set({4, 7, 9, 12}, {{monday, 0, 3}, {sunday, 3, 1}});
    using Kind = app::LogListRow::Kind;
    // Headings have neither firstOfDay nor lastOfDay, and their entry is not checked. firstGroup
    // and lastGroup mark every row of the first and last group, headings included.
    struct Expected {
        Kind kind;
        core::Date day;
        std::size_t entry;
        bool firstOfDay, lastOfDay, firstGroup, lastGroup;
    };
    const Expected expected[] = {
        {Kind::heading, monday, 0, false, false, true, false}, {Kind::entry, monday, 4, true, false, true, false},
        {Kind::entry, monday, 7, false, false, true, false},   {Kind::entry, monday, 9, false, true, true, false},
        {Kind::heading, sunday, 0, false, false, false, true}, {Kind::entry, sunday, 12, true, true, false, true},
    };
    // Two headings plus four entries.
    ASSERT_EQ(rows.rowCount(), 6);
    for (int r = 0; r < 6; ++r) {
        SCOPED_TRACE(r);
        const auto row = rows.at(r);
        const auto& e = expected[r];
        EXPECT_EQ(row.kind, e.kind);
        EXPECT_EQ(row.day, e.day);
        if (e.kind == Kind::entry) {
            EXPECT_EQ(row.entry, e.entry);
        }
        EXPECT_EQ(row.firstOfDay, e.firstOfDay);
        EXPECT_EQ(row.lastOfDay, e.lastOfDay);
        EXPECT_EQ(row.firstGroup, e.firstGroup);
        EXPECT_EQ(row.lastGroup, e.lastGroup);
    }
    // An index past the end throws instead of being clamped.
    EXPECT_THROW(rows.at(6), std::out_of_range);
    // Setting empty input clears all rows.
    rows.set({}, {});
    EXPECT_EQ(rows.rowCount(), 0);
}
