// SPDX-License-Identifier: GPL-3.0-or-later
// The application's file choosers: the desktop's when it has one, Qt's wide
// one otherwise, and the import chooser's answer for a file inside a folder
// a reader takes whole.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTest>
#include <QTreeView>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <optional>

#include "QtPath.h"
#include "TempDir.h"
#include "app/import/ImportDialogs.h"
#include "app/windows/FileDialogs.h"
#include "platform/fake/FakeFileChooser.h"
#include "ui/Appearance.h"

using namespace typlark;
using platform::FileChoice;
using platform::FileRequest;
using Outcome = FileChoice::Outcome;

namespace {

QFileDialog* openOwnChooser()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

void closeOwnChoosers()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget)) {
            dialog->reject();
        }
    }
    QApplication::processEvents();
}

struct Answered {
    int count = 0;
    std::optional<std::filesystem::path> path;
};

app::fileDialogs::Answer recordInto(Answered& answered)
{
    return [&answered](std::optional<std::filesystem::path> path) {
        ++answered.count;
        answered.path = std::move(path);
    };
}

// What the desktop's chooser answers, and what the caller hears.
TEST(FileDialogs, TheDesktopsChooserAnswersAndQtsStandsInWithoutOne)
{
    struct Case {
        const char* name;
        std::optional<FileChoice> desktop; // none: no chooser on the desktop
        bool ownShown;
        std::optional<std::filesystem::path> heard; // once the desktop answered
    };
    const Case cases[] = {
        {"chosen", FileChoice{Outcome::chosen, "/tmp/a.csv"}, false, std::filesystem::path("/tmp/a.csv")},
        {"cancelled", FileChoice{Outcome::cancelled, {}}, false, std::nullopt},
        {"no chooser of its own", std::nullopt, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.show();
        platform::FakeFileChooser desktop;
        desktop.available = c.desktop.has_value();
        Answered answered;
        FileRequest request;
        request.kind = FileRequest::Kind::save;
        request.title = "Export snippets";
        request.proposedName = "Snippets.csv";
        app::fileDialogs::choose(&desktop, &window, request, {}, recordInto(answered));
        ASSERT_EQ(desktop.requests.size(), 1u);
        EXPECT_EQ(desktop.requests.front().parentWindow, window.effectiveWinId()) << "in front of its window";
        EXPECT_EQ(desktop.requests.front().proposedName, "Snippets.csv");
        if (c.desktop) {
            EXPECT_EQ(answered.count, 0) << "answered only when the desktop's chooser is";
            ASSERT_TRUE(desktop.answer(*c.desktop));
        }
        QApplication::processEvents();
        QFileDialog* own = openOwnChooser();
        EXPECT_EQ(own != nullptr, c.ownShown);
        if (own) {
            EXPECT_EQ(own->acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(own->windowTitle(), "Export snippets");
            EXPECT_EQ(answered.count, 0);
            own->reject();
            QApplication::processEvents();
        }
        EXPECT_EQ(answered.count, 1);
        EXPECT_EQ(answered.path, c.heard);
        closeOwnChoosers();
    }
}

// The desktop's chooser leaves our window usable: a second click on Choose
// File must not stack a second chooser, and a window gone before the answer
// hears nothing.
TEST(FileDialogs, OneDesktopChooserAtATimeAndNoAnswerToAWindowThatIsGone)
{
    platform::FakeFileChooser desktop;
    QWidget window;
    window.show();
    Answered first;
    Answered second;
    app::fileDialogs::choose(&desktop, &window, FileRequest{}, {}, recordInto(first));
    app::fileDialogs::choose(&desktop, &window, FileRequest{}, {}, recordInto(second));
    EXPECT_EQ(desktop.requests.size(), 1u);
    EXPECT_EQ(second.count, 1);
    EXPECT_EQ(second.path, std::nullopt);
    ASSERT_TRUE(desktop.answer(FileChoice{Outcome::chosen, "/tmp/b.csv"}));
    EXPECT_EQ(first.path, std::filesystem::path("/tmp/b.csv"));

    // Free again once answered.
    Answered third;
    app::fileDialogs::choose(&desktop, &window, FileRequest{}, {}, recordInto(third));
    EXPECT_EQ(desktop.requests.size(), 2u);
    Answered orphan;
    {
        QWidget gone;
        gone.show();
        app::fileDialogs::choose(&desktop, &gone, FileRequest{}, {}, recordInto(orphan));
    }
    ASSERT_TRUE(desktop.answer(FileChoice{Outcome::cancelled, {}}));
    ASSERT_TRUE(desktop.answer(FileChoice{Outcome::chosen, "/tmp/c.csv"}));
    EXPECT_EQ(third.count, 1);
    EXPECT_EQ(orphan.count, 0);
}

// A bundle folder (.typinatorset) is what the desktop's chooser cannot
// pick; a file inside it that no reader takes stands for it, while a file a
// reader takes stays itself.
TEST(FileDialogs, TheImportChooserTakesTheFolderAroundAFileNoReaderTakes)
{
    test::TempDir dir;
    const auto set = dir.path() / "Mine.typinatorset";
    std::filesystem::create_directories(set / "Contents");
    std::ofstream(set / "Contents" / "Info.bin") << "x";
    std::ofstream(dir.path() / "notes.csv") << "a,b\n";
    struct Case {
        std::filesystem::path chosen;
        std::filesystem::path heard;
    };
    const Case cases[] = {
        {set / "Contents" / "Info.bin", set},
        {dir.path() / "notes.csv", dir.path() / "notes.csv"},
        {dir.path() / "nothing.bin", dir.path() / "nothing.bin"},
    };
    QWidget window;
    window.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.string());
        platform::FakeFileChooser desktop;
        Answered answered;
        app::importDialogs::chooseImportFile(&desktop, &window, {}, recordInto(answered));
        ASSERT_EQ(desktop.requests.size(), 1u);
        EXPECT_FALSE(desktop.requests.front().filters.empty());
        ASSERT_TRUE(desktop.answer(FileChoice{Outcome::chosen, c.chosen}));
        EXPECT_EQ(answered.path, c.heard);
    }
}

// Qt's chooser shows a long name beside its size, type and date without
// cutting any column, in light and dark and after a live switch each way.
TEST(FileDialogs, QtsChooserShowsEveryColumnWhole)
{
    test::TempDir dir;
    std::ofstream(dir.path() / "Customer Support Replies – Autumn Edition.csv") << std::string(40'000, 'x');
    std::ofstream(dir.path() / "espanso-base-matches.yml") << "matches: []\n";
    std::filesystem::create_directories(dir.path() / "Old Exports");
    QWidget window;
    window.resize(600, 400);
    window.show();
    platform::FakeFileChooser desktop;
    desktop.available = false;
    FileRequest request;
    request.title = "Choose a snippet file";
    request.folder = dir.path();
    request.filters = {{"Snippet files", {"*.csv", "*.yml"}}, {"All files", {"*"}}};
    Answered answered;
    std::filesystem::create_directories(dir.path() / "Espanso Matches From The Old Laptop");
    const QList<QUrl> places{QUrl::fromLocalFile(test::qtPath(dir.path() / "Espanso Matches From The Old Laptop"))};
    app::fileDialogs::choose(&desktop, &window, request,
                             {QStringLiteral("chooser"), QStringLiteral("A note."), places, {}}, recordInto(answered));
    QFileDialog* dialog = openOwnChooser();
    ASSERT_NE(dialog, nullptr);
    auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(tree->isVisible()) << "the detail view, which has the columns";
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->model()->rowCount(tree->rootIndex()) == 4; }, 10'000));

    QDir().mkpath(TYPLARK_TEST_OUTPUT);
    const std::pair<ui::Appearance, const char*> steps[] = {
        {ui::Appearance::Light, "light"},
        {ui::Appearance::Dark, "dark"},
        {ui::Appearance::Light, "live-light"},
        {ui::Appearance::Dark, "live-dark"},
    };
    for (const auto& [appearance, name] : steps) {
        SCOPED_TRACE(name);
        // The way the application switches: its palette, while shown.
        QApplication::setPalette(ui::kitPalette(appearance));
        QApplication::processEvents();
        QHeaderView* header = tree->header();
        for (int column = 0; column < header->count(); ++column) {
            if (header->isSectionHidden(column)) {
                continue;
            }
            SCOPED_TRACE(column);
            // On a screen too small for the chooser's width only the name
            // may give way.
            if (column > 0 || dialog->width() >= 960) {
                EXPECT_GE(header->sectionSize(column), static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(column))
                    << "its widest cell";
            }
            EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << "its heading";
        }
        EXPECT_LE(header->length(), tree->viewport()->width()) << "no sideways scrolling";
        auto* sidebar = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
        ASSERT_NE(sidebar, nullptr);
        EXPECT_GE(sidebar->viewport()->width(), static_cast<QAbstractItemView*>(sidebar)->sizeHintForColumn(0))
            << "a place's name whole";
        const QColor text = dialog->palette().color(QPalette::WindowText);
        const QColor ground = dialog->palette().color(QPalette::Window);
        EXPECT_EQ(appearance == ui::Appearance::Dark, ground.lightness() < text.lightness());
        const QString file = QStringLiteral(TYPLARK_TEST_OUTPUT "/file-chooser-%1.png").arg(QLatin1String(name));
        EXPECT_TRUE(dialog->grab().save(file)) << file.toStdString();
    }
    QApplication::setPalette(ui::kitPalette(ui::Appearance::Light));
    dialog->reject();
    QApplication::processEvents();
    EXPECT_EQ(answered.count, 1);
}

// What the name field names is what Open opens. While the user types a
// path, the chooser selects each folder the path passes through, and it lets
// go of one only while the field has the keyboard focus; a folder left
// selected so (a busy machine, the completer's list up) took the place of
// the file, and Open went into that folder and emptied the field.
TEST(FileDialogs, QtsChooserOpensWhatTheNameFieldNamesOverAFolderLeftSelected)
{
    test::TempDir dir;
    const auto folder = dir.path() / "Old Exports";
    std::filesystem::create_directories(folder);
    const auto file = dir.path() / "Exported snippets.json";
    std::ofstream(file) << "{}";
    const auto elsewhere = dir.path() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    struct Case {
        const char* name;
        std::filesystem::path openIn;
        QString field;
        bool fileSelected;
    };
    const Case cases[] = {
        // The field holds the whole path; only the folder is selected.
        {"the whole path", dir.path(), test::qtPath(file), false},
        // The field shows the name of the selected file, whose folder is
        // selected too, with the chooser still in another folder.
        {"the selected file's name", elsewhere, QStringLiteral("Exported snippets.json"), true},
    };
    QWidget window;
    window.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::FakeFileChooser desktop;
        desktop.available = false;
        FileRequest request;
        request.title = "Choose a snippet file";
        request.folder = c.openIn;
        Answered answered;
        app::fileDialogs::choose(&desktop, &window, request, {}, recordInto(answered));
        QFileDialog* dialog = openOwnChooser();
        ASSERT_NE(dialog, nullptr);
        auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(list, nullptr);
        ASSERT_NE(name, nullptr);
        auto* files = qobject_cast<QFileSystemModel*>(list->model());
        ASSERT_NE(files, nullptr);

        name->setText(c.field);
        // What typing left selected, whatever the field's edits did to it.
        list->selectionModel()->clearSelection();
        std::vector<std::filesystem::path> left{folder};
        if (c.fileSelected) {
            left.push_back(file);
        }
        for (const auto& path : left) {
            const QModelIndex index = files->index(test::qtPath(path));
            ASSERT_TRUE(index.isValid()) << path;
            list->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        static_cast<QDialog*>(dialog)->accept(); // Open, as its button does
        QApplication::processEvents();
        EXPECT_EQ(answered.count, 1) << "still open in " << dialog->directory().absolutePath().toStdString();
        EXPECT_EQ(answered.path, file);
        closeOwnChoosers();
    }
}

} // namespace
