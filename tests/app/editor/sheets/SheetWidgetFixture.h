// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SheetFixture.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

#include "ui/Appearance.h"

namespace typlark::test {

// A sheet test with an editor window stand-in as the sheets' parent, and
// the screenshot writer.
class SheetWidgetTest : public SheetTest {
protected:
    SheetWidgetTest()
    {
        editor.resize(1240, 680);
        ui::applyAppearance(editor, ui::Appearance::Light);
    }

    // The closure the editor gives: the sheet over.
    std::function<void()> dismisser()
    {
        return [this] {
            ++dismissed;
            model->setSheet(std::nullopt);
        };
    }

    // Draws the sheet in both appearances into the build folder.
    static void shoot(QWidget& sheet, const QString& name)
    {
        QDir().mkpath(TYPLARK_TEST_OUTPUT);
        for (const auto appearance : {ui::Appearance::Light, ui::Appearance::Dark}) {
            ui::applyAppearance(sheet, appearance);
            sheet.adjustSize();
            QApplication::processEvents();
            const QString suffix = appearance == ui::Appearance::Light ? QStringLiteral("light")
                                                                       : QStringLiteral("dark");
            EXPECT_TRUE(sheet.grab().save(QStringLiteral(TYPLARK_TEST_OUTPUT "/") + name + "-" + suffix + ".png"));
        }
        ui::applyAppearance(sheet, ui::Appearance::Light);
    }

    // Runs queued redraws and deletes the widgets they replaced.
    static void settle()
    {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QWidget editor;
    int dismissed = 0;
};

} // namespace typlark::test
