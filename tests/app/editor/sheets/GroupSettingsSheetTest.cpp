// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetWidgetFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include "app/common/AppCatalogue.h"
#include "app/editor/sheets/GroupSettingsSheet.h"
#include "ui/Button.h"
#include "ui/DeckSelect.h"
#include "ui/DeckSwitch.h"

namespace typlark::test {
namespace {

// Names two applications; the pick answers what the test set.
class FakeApps : public app::AppCatalogue {
public:
    // The id handed to the callback on each pick.
    std::string pick;
    // The exclusion list passed in at the most recent pick.
    std::vector<std::string> excludedAtPick;
    // Two known ids get display names; any other id is shown as itself, which is why "unknown.app"
    // appears raw in the sheet.
    QString name(const std::string& id) const override
    {
        if (id == "org.gnome.gedit") {
            return QStringLiteral("Text Editor");
        }
        if (id == "firefox") {
            return QStringLiteral("Firefox");
        }
        return QString::fromStdString(id);
    }
    QIcon icon(const std::string&) const override { return {}; }
    // The choice is delivered synchronously, so a click on the add button stores the app before
    // click() returns.
    void pickRunning(QWidget*, const std::vector<std::string>& excluding,
                     std::function<void(const std::string&)> choose) override
    {
        excludedAtPick = excluding;
        choose(pick);
    }
};

// The global prefix ";" and the standard keys are what the sheet reads. In the group, the first
// snippet's abbreviation is empty and only the second, "addr", carries rich text. That setup
// yields ";addr" and a count of one.
class GroupSettingsSheetTest : public SheetWidgetTest {
protected:
    GroupSettingsSheetTest()
    {
        store.editSettings([](core::Settings& s) {
            s.globalPrefix.assign(1, ';');
            s.terminators = core::Terminators::standard();
        });
        auto first = makeSnippet("Address", "", "x");
        auto second = makeSnippet("Home", "addr", "y");
        second.rare().richText = core::Bytes{'{'};
        groupID = addGroup("Work", 1, {first, second});
    }

    // Each call builds a new sheet over the same group, wired to the fake catalogue, the dismiss
    // counter and the editor window.
    std::unique_ptr<app::GroupSettingsSheet> open()
    {
        return std::make_unique<app::GroupSettingsSheet>(services(), groupID, &apps, nullptr, dismisser(), &editor);
    }

    core::SnippetGroup stored() const { return *store.group(groupID); }

    core::Uuid groupID;
    FakeApps apps;
};

TEST_F(GroupSettingsSheetTest, ShowsTheStoredGroup)
{
    auto sheet = open();
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Work"));
    EXPECT_EQ(sheet->prefixSelect()->current(), QStringLiteral("Global (;)"));
    EXPECT_EQ(sheet->prefixDetail(), QStringLiteral("Type ;addr to fire it."));
    EXPECT_EQ(sheet->keysSelect()->current(), QStringLiteral("Settings: Tab"));
    EXPECT_FALSE(sheet->ownKeysShown());
    EXPECT_EQ(sheet->richTextDetail(), QStringLiteral("1 snippet here carries formatting."));
    EXPECT_TRUE(sheet->showsEveryApp());
    // 680 − 48 = 632, the same bound maximumHeightFor gives with no editor height.
    EXPECT_LE(sheet->height(), 680 - 48);
    shoot(*sheet, QStringLiteral("sheet-group-settings"));
}

TEST_F(GroupSettingsSheetTest, EveryChangeIsStoredAtOnce)
{
    auto sheet = open();
    sheet->show();
    // Selecting all first makes the typed "Clients" replace "Work" rather than append to it.
    sheet->nameField()->selectAll();
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Clients"));
    EXPECT_EQ(stored().name, "Clients");

    // Emitting the select's signal with the mode's integer stands in for a user's pick.
    emit sheet->prefixSelect()->selectionChanged(int(core::PrefixMode::custom));
    settle();
    EXPECT_EQ(stored().prefixMode, core::PrefixMode::custom);
    EXPECT_TRUE(sheet->prefixField()->isVisible());
    // The select narrows to 234 while the prefix field shares its row, and returns to 300 once the
    // field hides.
    EXPECT_EQ(sheet->prefixSelect()->width(), 234);
    QTest::keyClicks(sheet->prefixField(), QStringLiteral("!!"));
    settle();
    EXPECT_EQ(stored().prefix, "!!");
    EXPECT_EQ(sheet->prefixDetail(), QStringLiteral("Type !!addr to fire it."));

    emit sheet->prefixSelect()->selectionChanged(int(core::PrefixMode::none));
    settle();
    EXPECT_FALSE(sheet->prefixField()->isVisible());
    EXPECT_EQ(sheet->prefixSelect()->width(), 300);
    // Choosing none hides the field but keeps the stored prefix.
    EXPECT_EQ(stored().prefix, "!!");

    // false picks the group's own keys over the library's.
    emit sheet->keysSelect()->selectionChanged(false);
    settle();
    EXPECT_TRUE(sheet->ownKeysShown());
    // Box 0 starts checked because the own keys copy the library's keys, which the title earlier
    // showed as Tab.
    EXPECT_TRUE(sheet->keyBox(0)->isChecked());
    sheet->keyBox(1)->click();
    settle();
    EXPECT_EQ(stored().terminators, (core::Terminators{true, true, false, false, ""}));

    sheet->plainTextSwitch()->click();
    EXPECT_FALSE(stored().plainTextOnly);
    shoot(*sheet, QStringLiteral("sheet-group-settings-own"));
}

// Each click asks the fake catalogue for one app. The third click repeats the first id and must
// not add a second copy.
TEST_F(GroupSettingsSheetTest, RunningAppsAreAddedOnceAndRemoved)
{
    auto sheet = open();
    apps.pick = "org.gnome.gedit";
    sheet->addAppButton()->click();
    apps.pick = "unknown.app";
    sheet->addAppButton()->click();
    // At the second pick, only gedit is already excluded, so only gedit is passed on as the
    // exclusion list.
    EXPECT_EQ(apps.excludedAtPick, (std::vector<std::string>{"org.gnome.gedit"}));
    apps.pick = "org.gnome.gedit";
    sheet->addAppButton()->click();
    settle();
    EXPECT_EQ(stored().excludedApps, (std::vector<std::string>{"org.gnome.gedit", "unknown.app"}));
    EXPECT_EQ(sheet->excludedNames(), (QStringList{QStringLiteral("Text Editor"), QStringLiteral("unknown.app")}));
    EXPECT_FALSE(sheet->showsEveryApp());
    shoot(*sheet, QStringLiteral("sheet-group-settings-apps"));

    // Each pass clicks whichever remove button is found first, so two passes empty the two-entry
    // list.
    for (int i = 0; i < 2; ++i) {
        auto* minus = sheet->findChild<QWidget*>(QStringLiteral("removeApp"));
        ASSERT_TRUE(minus);
        QMetaObject::invokeMethod(minus, "click");
        settle();
    }
    EXPECT_TRUE(stored().excludedApps.empty());
    EXPECT_TRUE(sheet->showsEveryApp());
}

// The model already shows this sheet, so the delete button can swap it for the confirmation. The
// sheet is dismissed, but the group stays stored until confirmed.
TEST_F(GroupSettingsSheetTest, DeleteGroupHandsOverToTheConfirmation)
{
    auto sheet = open();
    model->setSheet(app::EditorSheet{app::EditorSheet::GroupSettings{groupID}});
    sheet->findChild<ui::Button*>(QStringLiteral("deleteGroup"))->click();
    EXPECT_EQ(dismissed, 1);
    ASSERT_TRUE(model->sheet());
    EXPECT_EQ(model->sheet()->kind,
              (app::EditorSheet::Kind{app::EditorSheet::ConfirmDelete{app::GroupDeletion{groupID}}}));
    EXPECT_TRUE(store.group(groupID));
}

// Removing the group from the store is enough for the sheet to dismiss itself once events settle.
TEST_F(GroupSettingsSheetTest, AGroupThatLeavesTheLibraryClosesTheSheet)
{
    auto sheet = open();
    sheet->show();
    store.removeGroup(groupID);
    settle();
    EXPECT_EQ(dismissed, 1);
}

TEST_F(GroupSettingsSheetTest, ReturnIsDoneAndTheHeightFollowsTheEditor)
{
    // Both values are 48 below the editor height: 632 with no editor, and 512 for an editor 560
    // high.
    EXPECT_EQ(app::GroupSettingsSheet::maximumHeightFor(std::nullopt), 632);
    EXPECT_EQ(app::GroupSettingsSheet::maximumHeightFor(560), 512);
    editor.resize(1240, 400);
    auto sheet = open();
    // With an editor 400 high, the sheet stays within 400 − 48 = 352.
    EXPECT_LE(sheet->height(), 352);
    sheet->show();
    sheet->setFocus();
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_EQ(dismissed, 1);
}

} // namespace
} // namespace typlark::test
