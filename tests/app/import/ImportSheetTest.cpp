// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImportFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/import/ExportModel.h"
#include "app/import/ExportSheet.h"
#include "app/import/ImportSheet.h"
#include "app/windows/SheetHost.h"
#include "ui/Appearance.h"
#include "ui/TokenLabel.h"

using namespace typlark;
using namespace typlark::test;
using app::ImportModel;
using app::ImportSheet;

namespace {

QAbstractButton* button(QWidget& sheet, const QString& name)
{
    // Returns null when no button has that object name, which tests use to check that a button is
    // gone.
    return sheet.findChild<QAbstractButton*>(name);
}

QString labelText(QWidget& sheet, const QString& name)
{
    // An empty string stands in for a missing label, so the comparison fails rather than
    // dereferencing null.
    auto* label = sheet.findChild<QLabel*>(name);
    return label ? label->text() : QString();
}

// Every text the sheet shows, for looking a sentence up.
QStringList texts(QWidget& sheet)
{
    // Gathers label texts, accessible names and button texts, so a sentence is found wherever the
    // sheet puts it.
    QStringList all;
    for (auto* label : sheet.findChildren<QLabel*>()) {
        // A TokenLabel's text() may differ from its sentence, so fullText is used to match the
        // whole wording.
        auto* token = dynamic_cast<ui::TokenLabel*>(label);
        all << (token ? token->fullText() : label->text());
    }
    for (auto* widget : sheet.findChildren<QWidget*>()) {
        if (!widget->accessibleName().isEmpty()) {
            all << widget->accessibleName();
        }
    }
    for (auto* b : sheet.findChildren<QAbstractButton*>()) {
        all << b->text();
    }
    return all;
}

void shoot(QWidget& sheet, const QString& name)
{
    // TYPLARK_TEST_OUTPUT is a folder path fixed at build time. Each call saves two images there,
    // named after the sheet and the appearance.
    QDir().mkpath(TYPLARK_TEST_OUTPUT);
    // The appearance is applied before show, so each grab draws the sheet in light and then in
    // dark.
    for (const auto appearance : {ui::Appearance::Light, ui::Appearance::Dark}) {
        ui::applyAppearance(sheet, appearance);
        sheet.show();
        // Until the sheet has found its height.
        for (int i = 0; i < 3; ++i) {
            // Three event passes let the sheet's layout and height settle before the grab. A
            // failed save fails the test and prints the file path.
            QApplication::processEvents();
        }
        const QString file = QStringLiteral(TYPLARK_TEST_OUTPUT "/") + name
            + (appearance == ui::Appearance::Light ? "-light.png" : "-dark.png");
        EXPECT_TRUE(sheet.grab().save(file)) << file.toStdString();
    }
}

// Same fixture as the model tests. It adds a home with one espanso match file, so that source is
// available, and a fixed detection note for the choosing stage.
class ImportSheetTest : public ImportModelTest {
protected:
    void SetUp() override
    {
        const auto espanso = dir.path() / "home" / ".config" / "espanso" / "match";
        std::filesystem::create_directories(espanso);
        writeFile(espanso / "base.yml", "matches:\n  - trigger: ':hi'\n    replace: Hello\n");
        detection.note = "TextExpander is not on this computer, and no TextExpander settings were found in your "
                         "home folder.";
    }
};

TEST_F(ImportSheetTest, EveryStage)
{
    auto& m = model();
    m.appear();
    scheduler.runPending();
    // The sheet redraws from the model it watches. The empty callback means closing does nothing
    // here.
    ImportSheet sheet(m, [] {});
    shoot(sheet, "import-sheet-choosing");
    // The sheet keeps a fixed width of 600.
    EXPECT_EQ(sheet.width(), 600);
    const auto shown = texts(sheet);
    EXPECT_TRUE(shown.contains("Espanso on this computer"));
    EXPECT_TRUE(shown.contains("Search this computer"));
    EXPECT_TRUE(shown.contains("Choose Folder…"));
    EXPECT_TRUE(shown.contains("A library can be anywhere: Dropbox, Google Drive, an old backup. The search looks "
                               "through your home folder and mounted drives."));

    // A plan with a read-only group and two flagged snippets.
    auto work = makeGroup("Work", 0, {makeSnippet(";sig", "Best"), makeSnippet("addr", "12 Main St")});
    auto pack = makeGroup("Symbols", 0, {makeSnippet("(c)", "©")});
    pack.readOnly = true;
    pack.timing = core::ExpansionTiming::immediately;
    // Work holds two snippets and the read-only Symbols pack holds one: 3 snippets in 2 groups.
    auto plan = planOf({work, pack});
    // flagged maps a snippet id to its notes. These two entries give the "2 snippets carry a note"
    // text now and "2 to review" after the import.
    plan.flagged[work.snippets[0].id] = {"A macro kept as written."};
    plan.flagged[work.snippets[1].id] = {"No abbreviation."};
    plans.insert_or_assign("a.csv", plan);
    m.preview(dir.path() / "a.csv");
    scheduler.runPending();
    // planOf without a format gives the CSV wording in the subtitle. The summary names the file's
    // own name.
    EXPECT_EQ(labelText(sheet, "importSummary"), "3 snippets in 2 groups from a.csv");
    EXPECT_EQ(labelText(sheet, "importSubtitle"), "From a CSV file");
    EXPECT_EQ(labelText(sheet, "importFlagged"),
              "2 snippets carry a note: a macro kept as written, a script that needs turning on, or no abbreviation "
              "at all. They get a “review” tag saying which.");
    ASSERT_TRUE(button(sheet, "importRun"));
    EXPECT_EQ(button(sheet, "importRun")->text(), "Import 3 Snippets");
    EXPECT_TRUE(texts(sheet).contains("read-only pack"));
    // The wording quotes the global prefix in force, which is ";" here.
    EXPECT_FALSE(texts(sheet).filter("Typlark's way: ; then [[").isEmpty());
    shoot(sheet, "import-sheet-previewing");

    // Changing the prefix and keepLiterally rewords the sheet at once, with no new preview: it
    // follows the model's current state.
    store().editSettings([](core::Settings& settings) { settings.globalPrefix.clear(); });
    m.setKeepLiterally(false);
    EXPECT_FALSE(texts(sheet).filter("Typlark's way: no prefix then").isEmpty());
    EXPECT_FALSE(texts(sheet).filter(QRegularExpression("^Abbreviations fire on ")).isEmpty());
    shoot(sheet, "import-sheet-previewing-no-prefix");

    // Importing: the busy state as the sheet draws it before the applier returns.
    inline_ = true;
    // Back to literal before running. With inline_ on, queued work runs immediately, so runImport
    // has reached done when it returns.
    m.setKeepLiterally(true);
    m.runImport();
    ASSERT_EQ(m.stage(), ImportModel::Stage::done);
    EXPECT_EQ(button(sheet, "importClose")->text(), "Done");
    // The three snippets are all added, and the two flagged ones count as to review.
    EXPECT_EQ(labelText(sheet, "importOutcome"), "3 added, 2 to review");
    shoot(sheet, "import-sheet-done");
}

// The header names where the snippets come from as a person would, the
// literal choice says what a Linux user will see, and what the reader left
// out is said before the import.
TEST_F(ImportSheetTest, PreviewNamesItsSourceAndWhatWasLeftOut)
{
    // Each plan format has its own subtitle and literal-choice sentence. Only one format's literal
    // sentence differs from anyEnd.
    struct Case {
        std::string format;
        QString subtitle;
        QString literal;
    };
    const QString anyEnd = "Abbreviations stay as written, with no prefix, and fire on whatever ends them: a space, "
                           "punctuation or Return.";
    const std::vector<Case> cases{
        {"CSV", "From a CSV file", anyEnd},
        {"Espanso", "From Espanso", anyEnd},
        {"Alfred or Raycast", "From Alfred or Raycast", anyEnd},
        {"TextExpander", "From TextExpander",
         "Abbreviations stay as written and fire on whatever ends them, the way TextExpander did. Nothing in your "
         "muscle memory changes."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        // The empty abbreviation of the second snippet fits the "no keyword" notice below.
        auto plan = planOf({makeGroup("Work", 0, {makeSnippet("sig", "Best"), makeSnippet("", "Free")})}, c.format);
        plan.notices = {"3 entries were left out: 2 in folders, 1 not readable as JSON.",
                        "1 snippet has no keyword: it comes in without an abbreviation, to insert from the search "
                        "palette."};
        plans.insert_or_assign("a.csv", plan);
        {
            auto& m = model();
            ImportSheet sheet(m, [] {});
            m.preview(dir.path() / "a.csv");
            scheduler.runPending();
            EXPECT_EQ(labelText(sheet, "importSubtitle"), c.subtitle);
            EXPECT_TRUE(texts(sheet).contains(c.literal));
            QStringList notices;
            // Each notice is its own label named importNotice, shown in the plan's order.
            for (auto* label : sheet.findChildren<QLabel*>("importNotice")) {
                notices << label->text();
            }
            EXPECT_EQ(notices,
                      QStringList({QString::fromStdString(plan.notices[0]), QString::fromStdString(plan.notices[1])}));
            if (c.format == "Alfred or Raycast") {
                shoot(sheet, "import-sheet-previewing-notices");
            }
        }
        // dropModel makes model() build a fresh model for the next case.
        dropModel();
    }
}

TEST_F(ImportSheetTest, ImportingAndEmptyPlans)
{
    // A group with no snippets. The run button reads 0 and is disabled, and the summary uses the
    // singular "group".
    plans.insert_or_assign("none.csv", planOf({makeGroup("Empty", 0, {})}));
    auto& m = model();
    ImportSheet sheet(m, [] {});
    m.preview(dir.path() / "none.csv");
    scheduler.runPending();
    ASSERT_TRUE(button(sheet, "importRun"));
    EXPECT_EQ(button(sheet, "importRun")->text(), "Import 0 Snippets");
    EXPECT_FALSE(button(sheet, "importRun")->isEnabled());
    EXPECT_EQ(labelText(sheet, "importSummary"), "0 snippets in 1 group from a.csv");

    // What the user sees while the import runs.
    plans.insert_or_assign("a.csv", planOf({makeGroup("Work", 0, {makeSnippet("aa")})}));
    m.preview(dir.path() / "a.csv");
    scheduler.runPending();
    // The importing stage exists only while runImport runs, so a changed handler is the one place
    // to check it. At that point the run button is gone and close reads Cancel.
    QObject::connect(&m, &ImportModel::changed, &sheet, [&] {
        if (m.stage() == ImportModel::Stage::importing) {
            EXPECT_FALSE(button(sheet, "importRun"));
            EXPECT_EQ(button(sheet, "importClose")->text(), "Cancel");
            shoot(sheet, "import-sheet-importing");
        }
    });
    m.runImport();
}

TEST_F(ImportSheetTest, FoundLibrariesAndSearching)
{
    // With jobs queued, the search keeps running, so the button shows "Searching…" instead of
    // "Search" until settle().
    inline_ = false;
    auto& m = model();
    ImportSheet sheet(m, [] {});
    m.search();
    EXPECT_FALSE(texts(sheet).contains("Search"));
    EXPECT_TRUE(texts(sheet).contains("Searching…"));
    // Twelve files, each one day older than the one before, all of size 100.
    for (int i = 0; i < 12; ++i) {
        foundLibraries.push_back(
            {dir.path() / "Dropbox" / "TextExpander" / ("Group " + std::to_string(i) + ".textexpander"),
             kStart - std::chrono::hours(24 * i), 100});
    }
    settle();
    EXPECT_TRUE(texts(sheet).contains("12 files found, newest first."));
    // Only 8 of the 12 found names appear as texts on the sheet.
    EXPECT_EQ(texts(sheet).filter(QRegularExpression("^Group \\d+\\.textexpander$")).size(), 8);
    shoot(sheet, "import-sheet-found");
}

TEST(ImportSheetParts, StampAndIcon)
{
    // A date in the same year as now shows month and day, even nine months back. One from the
    // previous year shows its year, even two days back.
    const auto date = [](const char* iso) { return *core::parseIso8601(iso); };
    EXPECT_EQ(ImportSheet::stamp(date("2026-03-14T12:00:00Z"), date("2026-12-13T12:00:00Z"), "en_US", "UTC"), "Mar 14");
    EXPECT_EQ(ImportSheet::stamp(date("2025-12-31T12:00:00Z"), date("2026-01-02T12:00:00Z"), "en_US", "UTC"),
              "Dec 31, 2025");
    // A non-null icon comes back when there is no path, a missing path, or a folder that holds no
    // app.
    EXPECT_FALSE(ImportSheet::textExpanderIcon(std::nullopt).isNull());
    EXPECT_FALSE(ImportSheet::textExpanderIcon(std::filesystem::path("/no/such/app")).isNull());
    EXPECT_FALSE(ImportSheet::textExpanderIcon(std::filesystem::temp_directory_path()).isNull());
}

TEST_F(ImportSheetTest, SheetHostFollowsTheParentWindow)
{
    // The host reports the parent's height, 700, once the sheet shows, and reports again after the
    // parent shrinks to 500.
    QWidget parent;
    parent.resize(800, 700);
    parent.show();
    std::vector<std::optional<int>> reports;
    QWidget* reportedSheet = nullptr;
    QWidget sheet(&parent, Qt::Dialog);
    app::SheetHost host(sheet, [&](QWidget* window, std::optional<int> height) {
        reportedSheet = window;
        reports.push_back(height);
    });
    sheet.show();
    QApplication::processEvents();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reportedSheet, &sheet);
    EXPECT_EQ(reports.back(), 700);
    parent.resize(800, 500);
    QApplication::processEvents();
    EXPECT_EQ(reports.back(), 500);

    // A sheet with no parent reports no height.
    QWidget alone(nullptr, Qt::Dialog);
    std::vector<std::optional<int>> aloneReports;
    // Without a parent window there is no height to follow, so the report is nullopt.
    app::SheetHost aloneHost(alone, [&](QWidget*, std::optional<int> height) { aloneReports.push_back(height); });
    alone.show();
    QApplication::processEvents();
    ASSERT_FALSE(aloneReports.empty());
    EXPECT_EQ(aloneReports.back(), std::nullopt);
}

TEST_F(ImportSheetTest, ExportSheetWithANote)
{
    // Fixes the locale so counts and sentences read in US English on any machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    store().add(makeGroup("Work", 1, {makeSnippet("a"), makeSnippet("b")}));
    // A very long group name checks that the sheet cuts the name short instead of widening past
    // its width.
    auto symbols = makeGroup("Symbols with a very long name that has to be cut at its end somewhere", 2,
                             {makeSnippet("(c)")});
    symbols.readOnly = true;
    store().add(symbols);
    app::ExportServices s;
    s.store = &store();
    s.recorder = &recorder;
    s.now = [this] { return clock.now(); };
    // Built by hand because the fixture's model() is the import model. Times come from the fixture
    // clock.
    app::ExportModel model(s);
    app::ExportSheet sheet(model, [] {});
    EXPECT_EQ(sheet.width(), 520);
    EXPECT_EQ(labelText(sheet, "exportTotal"), "3 snippets");
    model.setFormat(app::ExportModel::Format::csv);
    model.write(dir.path() / "Typlark snippets.csv");
    // After a write, the note reports the count and the file name, and the close button turns to
    // Done.
    EXPECT_EQ(labelText(sheet, "exportNote"), "Wrote 3 snippets to Typlark snippets.csv.");
    EXPECT_EQ(button(sheet, "exportClose")->text(), "Done");
    shoot(sheet, "export-sheet");
    // Unticking every group leaves nothing to export: the total reads 0 snippets and the run
    // button is disabled.
    for (const auto& group : model.orderedGroups()) {
        model.setTicked(group.id, false);
    }
    EXPECT_FALSE(button(sheet, "exportRun")->isEnabled());
    EXPECT_EQ(labelText(sheet, "exportTotal"), "0 snippets");
}

TEST_F(ImportSheetTest, ANewExportNoteIsScrolledIntoView)
{
    for (int i = 0; i < 24; ++i) {
        // Twenty-four groups make the lists taller than the sheet, so it has to scroll.
        store().add(makeGroup("Group " + std::to_string(i), i + 1, {makeSnippet("g" + std::to_string(i))}));
    }
    app::ExportServices s;
    s.store = &store();
    s.recorder = &recorder;
    s.now = [this] { return clock.now(); };
    app::ExportModel model(s);
    app::ExportSheet sheet(model, [] {});
    sheet.show();
    // The scroll range is only measured after the window is exposed and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    auto* scroll = sheet.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scroll->verticalScrollBar()->maximum() > 0; }))
        << "the lists fit the sheet: nothing to scroll";
    model.write(dir.path() / "out.csv");
    // The note may only exist after the write, so the check polls until it is found and lies fully
    // inside the viewport.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto* note = sheet.findChild<QWidget*>(QStringLiteral("exportNote"));
        if (!note) {
            return false;
        }
        // Maps the note's top-left into viewport coordinates. contains on the whole rect requires
        // the entire note to be visible, not just part of it.
        const QRect shown(note->mapTo(scroll->viewport(), QPoint(0, 0)), note->size());
        return scroll->viewport()->rect().contains(shown);
    }));
}

} // namespace
