// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QLocale>

#include "../../core/FileSizeLimit.h"
#include "../../core/StoreFixture.h"
#include "app/import/ExportModel.h"
#include "app/windows/SheetHost.h"
#include "core/FlightRecorder.h"

using namespace typlark;
using namespace typlark::test;
using app::ExportModel;
using Format = ExportModel::Format;

namespace {

class ExportModelTest : public StoreTest {
protected:
    ExportModelTest()
        : recorder(layout(), 1'000'000, 1, {[this] { return clock.now(); }, [](std::string_view) {}})
    {
        (void)store().load();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    app::ExportServices services()
    {
        app::ExportServices s;
        s.store = &store();
        s.recorder = &recorder;
        s.now = [this] { return clock.now(); };
        s.chooseDestination = [this](QWidget*, const std::string& name, app::ExportServices::Answer answer) {
            proposed.push_back(name);
            answer(destination);
        };
        s.reveal = [this](const std::filesystem::path& file) { revealed.push_back(file); };
        return s;
    }

    std::vector<std::string> messages()
    {
        std::vector<std::string> out;
        for (const auto& entry : recorder.entries()) {
            out.push_back(entry.value("message", ""));
        }
        return out;
    }

    core::FlightRecorder recorder;
    std::optional<std::filesystem::path> destination;
    std::vector<std::string> proposed;
    std::vector<std::filesystem::path> revealed;
};

std::vector<core::Snippet> snippets(int count)
{
    std::vector<core::Snippet> out;
    for (int i = 0; i < count; ++i) {
        std::string abbreviation(1, 's');
        abbreviation.append(std::to_string(i));
        out.push_back(makeSnippet(abbreviation));
    }
    return out;
}

TEST_F(ExportModelTest, NotesCountWithTheLocaleAndTheLogDoesNot)
{
    struct Case {
        int count;
        std::string note;
        std::string total;
        std::string logged;
    };
    for (const auto& [count, note, total, logged] : std::vector<Case>{
             {1, "Wrote 1 snippet to out.csv.", "1 snippet", "exported 1 snippets as CSV"},
             {0, "Wrote 0 snippets to out.csv.", "0 snippets", "exported 0 snippets as CSV"},
             {1200, "Wrote 1,200 snippets to out.csv.", "1,200 snippets", "exported 1200 snippets as CSV"},
         }) {
        for (const auto& group : store().groups()) {
            store().removeGroup(group.id);
        }
        store().add(makeGroup("G", 1, snippets(count)));
        ExportModel model(services());
        model.setFormat(Format::csv);
        destination = dir.path() / "out.csv";
        model.run();
        EXPECT_EQ(model.note(), note);
        EXPECT_FALSE(model.noteIsFailure());
        EXPECT_TRUE(model.wrote());
        EXPECT_EQ(ExportModel::total(model.snippetCount()).toStdString(), total);
        EXPECT_EQ(messages().back(), logged);
        EXPECT_EQ(revealed.back(), dir.path() / "out.csv");
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "out.csv"));
    }
    EXPECT_EQ(proposed.back(), "Typlark snippets.csv");
}

TEST_F(ExportModelTest, CancelWritesNothing)
{
    store().add(makeGroup("G", 1, snippets(2)));
    ExportModel model(services());
    model.run();
    EXPECT_EQ(proposed, std::vector<std::string>{"Typlark snippets.json"});
    EXPECT_FALSE(model.note());
    EXPECT_FALSE(model.wrote());
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(revealed.empty());
}

TEST_F(ExportModelTest, AFailedWriteKeepsTheOldFileAndTheDoneTitle)
{
    store().add(makeGroup("G", 1, {makeSnippet("a", std::string(64 * 1024, 'x'))}));
    ExportModel model(services());
    const auto target = dir.path() / "out.json";
    model.setFormat(Format::plainText);
    model.write(target);
    ASSERT_TRUE(model.wrote());
    model.setFormat(Format::typlark);
    writeFile(target, "old");
    {
        const FileSizeLimit full(16 * 1024);
        model.write(target);
    }
    EXPECT_TRUE(model.wrote());
    EXPECT_TRUE(model.noteIsFailure());
    ASSERT_TRUE(model.note());
    EXPECT_TRUE(model.note()->starts_with("Could not write it: "));
    EXPECT_EQ(readFile(target), "old");
    const auto last = recorder.entries().back();
    EXPECT_EQ(last["kind"], "error");
    EXPECT_EQ(last["context"], "export");
}

TEST_F(ExportModelTest, GroupsInDisplayOrderFollowingTheLibrary)
{
    const auto second = makeGroup("Second", 2, snippets(1));
    const auto first = makeGroup("First", 1, snippets(2));
    store().add(second);
    store().add(first);
    ExportModel model(services());
    ASSERT_EQ(model.chosen().size(), 2u);
    EXPECT_EQ(model.chosen()[0].name, "First");
    model.setTicked(first.id, false);
    model.setTicked(first.id, true);
    EXPECT_EQ(model.chosen()[0].name, "First");
    EXPECT_EQ(model.snippetCount(), 3);
    // The editor's sidebar sorts the groups as the user chose: the list and
    // the export follow it.
    store().setSort({core::SortKey::name, false}, core::SortColumn::groups);
    EXPECT_EQ(model.orderedGroups()[0].name, "Second");
    EXPECT_EQ(model.chosen()[0].name, "Second");
    store().setSort(core::SortSpec::standard(), core::SortColumn::groups);

    int changes = 0;
    QObject::connect(&model, &ExportModel::changed, [&] { ++changes; });
    // Added meanwhile: shown, not ticked. Deleted meanwhile: gone from the export.
    store().add(makeGroup("Third", 3, snippets(4)));
    store().removeGroup(second.id);
    EXPECT_GE(changes, 2);
    EXPECT_EQ(model.orderedGroups().size(), 2u);
    EXPECT_EQ(model.chosen().size(), 1u);
    EXPECT_EQ(model.snippetCount(), 2);
    for (const auto& id : std::set<core::Uuid>(model.groupIDs())) {
        model.setTicked(id, false);
    }
    EXPECT_TRUE(model.chosen().empty());
}

TEST(SheetHost, Tallest)
{
    struct Case {
        std::optional<int> parent;
        std::optional<int> editor;
        int tallest;
    };
    for (const auto& [parent, editor, tallest] : std::vector<Case>{
             {700, std::nullopt, 676},
             {264, std::nullopt, 240},
             {200, std::nullopt, 240},
             {700, 900, 676},
             {std::nullopt, 680, 656},
             {std::nullopt, std::nullopt, 536},
         }) {
        EXPECT_EQ(app::SheetHost::tallest(parent, editor), tallest);
    }
    // No editor window in this process.
    EXPECT_EQ(app::SheetHost::tallest(std::nullopt), 536);
}

} // namespace
