// SPDX-License-Identifier: GPL-3.0-or-later
// The sheet host over a registry: one dialog per request, cleared when
// nobody shows the case, the focus handed back when the sheet goes.
#include "EditorFixture.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "app/editor/EditorSheetHost.h"
#include "app/editor/EditorSheetRegistry.h"

namespace typlark::test {
namespace {

using app::EditorSheet;
using app::EditorSheetCase;

class EditorSheetHostTest : public EditorTest {
protected:
    // The window must be active, and the line edit focused, before any sheet opens. That way the
    // focus handed back on dismissal can be checked against the field.
    EditorSheetHostTest()
    {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(field);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        // The packs factory counts calls, keeps the dismiss callback it is given, and names the
        // dialog by the sheet's id. Issues only counts. FindReplace gets no factory.
        registry.add(EditorSheetCase::packs, [this](const app::EditorSheetContext& context) {
            ++made;
            dismiss = context.dismiss;
            auto dialog = std::make_unique<QDialog>(context.parent);
            dialog->setObjectName(QString::fromStdString(context.sheet.id()));
            return dialog;
        });
        registry.add(EditorSheetCase::issues, [this](const app::EditorSheetContext& context) {
            ++made;
            return std::make_unique<QDialog>(context.parent);
        });
        // The host is built after both factories are registered, over the fixture's model, store,
        // registry and window.
        host = std::make_unique<app::EditorSheetHost>(*model, store, registry, window);
    }

    QWidget window;
    QLineEdit* field = new QLineEdit;
    app::EditorSheetRegistry registry;
    std::unique_ptr<app::EditorSheetHost> host;
    // Empty until the packs factory runs; callable afterwards to close the sheet the way the
    // sheet's own code would.
    std::function<void()> dismiss;
    int made = 0;
};

TEST_F(EditorSheetHostTest, ShowsOneDialogPerRequestAndClearsTheModelWhenItCloses)
{
    model->setSheet(EditorSheet{EditorSheet::Packs{}});
    ASSERT_NE(host->current(), nullptr);
    EXPECT_EQ(host->current()->objectName(), "packs");
    // Window modal, so the dialog blocks only the editor window it belongs to.
    EXPECT_EQ(host->current()->windowModality(), Qt::WindowModal);
    // The same request again keeps the dialog on screen.
    model->setSheet(EditorSheet{EditorSheet::Packs{}});
    // The factory count stays 1, which shows the host didn't rebuild for an unchanged request.
    EXPECT_EQ(made, 1);
    // Another case replaces it.
    model->setSheet(EditorSheet{EditorSheet::Issues{}});
    EXPECT_EQ(made, 2);
    // Closed by the user: the model says no sheet is up.
    host->current()->reject();
    EXPECT_EQ(host->current(), nullptr);
    EXPECT_FALSE(model->sheet().has_value());
}

TEST_F(EditorSheetHostTest, DismissClosesAndHandsTheFocusBack)
{
    model->setSheet(EditorSheet{EditorSheet::Packs{}});
    ASSERT_TRUE(dismiss);
    dismiss();
    EXPECT_FALSE(model->sheet().has_value());
    EXPECT_EQ(host->current(), nullptr);
    // After dismissal, focus returns to the field that held it before the sheet opened.
    EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST_F(EditorSheetHostTest, ACaseWithoutAFactoryIsClearedAgain)
{
    // A case no factory serves is cleared from the model at once, so the model never claims a
    // sheet that isn't shown.
    model->setSheet(EditorSheet{EditorSheet::FindReplace{}});
    EXPECT_FALSE(model->sheet().has_value());
    EXPECT_EQ(host->current(), nullptr);
    EXPECT_EQ(made, 0);
}

TEST(EditorSheetCase, OneCasePerKind)
{
    // A fresh random id fills the cases that carry one; the mapping must not depend on its value.
    const auto id = core::Uuid::random();
    EXPECT_EQ(app::sheetCase(EditorSheet{EditorSheet::GroupSettings{id}}), EditorSheetCase::groupSettings);
    EXPECT_EQ(app::sheetCase(EditorSheet{EditorSheet::History{id}}), EditorSheetCase::history);
    EXPECT_EQ(app::sheetCase(EditorSheet{EditorSheet::Tags{{id}}}), EditorSheetCase::tags);
    EXPECT_EQ(app::sheetCase(EditorSheet{EditorSheet::ConfirmDelete{app::GroupDeletion{id}}}),
              EditorSheetCase::confirmDelete);
    EXPECT_EQ(app::sheetCase(EditorSheet{EditorSheet::FindReplace{}}), EditorSheetCase::findReplace);
    EXPECT_EQ(app::sheetCase(EditorSheet{EditorSheet::Packs{}}), EditorSheetCase::packs);
    EXPECT_EQ(app::sheetCase(EditorSheet{EditorSheet::Issues{}}), EditorSheetCase::issues);
}

} // namespace
} // namespace typlark::test
