// SPDX-License-Identifier: GPL-3.0-or-later
// The building blocks every pane is made of: sections, rows and the
// "Saved" toast.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "app/common/SettingsRow.h"
#include "app/common/SettingsSection.h"
#include "app/settings/SavedLabel.h"
#include "app/settings/SavedToast.h"
#include "core/ManualScheduler.h"
#include "ui/Appearance.h"
#include "ui/DeckSwitch.h"
#include "ui/Kicker.h"
#include "ui/Palette.h"

using namespace typlark;
using namespace std::chrono_literals;
using app::SavedToast;
using app::SettingsRow;
using app::SettingsSection;

namespace {

template <typename T> std::vector<T*> all(QWidget& root)
{
    std::vector<T*> found;
    for (auto* child : root.findChildren<QWidget*>()) {
        if (auto* t = dynamic_cast<T*>(child)) {
            found.push_back(t);
        }
    }
    return found;
}

struct Clocked {
    core::ManualClock clock;
    core::ManualScheduler scheduler{clock};
};

} // namespace

TEST(SavedToast, HidesOneAndAHalfSecondsAfterTheLastChange)
{
    Clocked t;
    SavedToast toast(t.scheduler);
    std::vector<bool> seen;
    QObject::connect(&toast, &SavedToast::visibleChanged, [&](bool v) { seen.push_back(v); });
    EXPECT_FALSE(toast.visible());

    toast.show();
    t.scheduler.advance(1000ms);
    toast.show(); // a second change 1 s later
    t.scheduler.advance(1400ms);
    EXPECT_TRUE(toast.visible()) << "still up 2.4 s after the first change";
    t.scheduler.advance(100ms);
    EXPECT_FALSE(toast.visible()) << "hidden 2.5 s after the first change";
    EXPECT_EQ(seen, (std::vector<bool>{true, false})) << "no blink in between";
}

TEST(SavedToast, AChangeJustBeforeTheHideCancelsIt)
{
    Clocked t;
    SavedToast toast(t.scheduler);
    int changes = 0;
    QObject::connect(&toast, &SavedToast::visibleChanged, [&](bool) { ++changes; });
    toast.show();
    t.scheduler.advance(1400ms);
    toast.show();
    t.scheduler.advance(200ms); // past the first change's 1.5 s
    EXPECT_TRUE(toast.visible());
    EXPECT_EQ(changes, 1);
    t.scheduler.advance(1300ms);
    EXPECT_FALSE(toast.visible());
}

TEST(SavedToast, AWaitThatOutlivesTheToastDoesNothing)
{
    Clocked t;
    {
        SavedToast toast(t.scheduler);
        toast.show();
    }
    t.scheduler.advance(2s); // must not touch the destroyed toast
    SUCCEED();
}

TEST(SavedLabel, KeepsItsWidthWhetherShownOrNot)
{
    Clocked t;
    SavedToast toast(t.scheduler);
    app::SavedLabel label(toast);
    const QSize hidden = label.sizeHint();
    EXPECT_EQ(hidden.width(), 72);
    toast.show();
    EXPECT_TRUE(label.shown());
    EXPECT_EQ(label.sizeHint(), hidden);
    EXPECT_DOUBLE_EQ(label.opacity(), 1.0) << "not on screen: lands at once";
    t.scheduler.advance(2s);
    EXPECT_FALSE(label.shown());
}

TEST(SettingsSection, HairlinesOnlyBetweenShownLines)
{
    struct Case {
        int lines;
        std::vector<int> hidden;
        int shown;
        int rules;
    };
    const Case cases[] = {
        {1, {}, 1, 0}, {3, {}, 3, 2}, {3, {0}, 2, 1}, {3, {1}, 2, 1}, {3, {0, 1, 2}, 0, 0},
    };
    for (const Case& c : cases) {
        SettingsSection section(QStringLiteral("Startup"), std::nullopt, {});
        std::vector<QWidget*> lines;
        for (int i = 0; i < c.lines; ++i) {
            lines.push_back(section.addLine(new QLabel(QString::number(i))));
        }
        for (int i : c.hidden) {
            section.setLineVisible(lines[i], false);
        }
        EXPECT_EQ(section.visibleLineCount(), c.shown) << c.lines;
        EXPECT_EQ(section.visibleHairlineCount(), c.rules) << c.lines;
    }
}

TEST(SettingsSection, EmptyTitleAndNoFootnoteShowOnlyTheCard)
{
    SettingsSection bare(QString(), std::nullopt, {});
    EXPECT_TRUE(all<ui::Kicker>(bare).empty());
    EXPECT_TRUE(all<app::LinkedText>(bare).empty());

    SettingsSection full(QStringLiteral("Appearance"), QStringLiteral("A [link](typlark://settings/apps)."), {});
    ASSERT_EQ(all<ui::Kicker>(full).size(), 1u);
    EXPECT_EQ(all<ui::Kicker>(full).front()->shownText(), QStringLiteral("APPEARANCE"));
    EXPECT_EQ(all<app::LinkedText>(full).size(), 1u);
}

TEST(SettingsRow, DetailComesAndGoes)
{
    SettingsRow row(QStringLiteral("Suggest after"), std::nullopt, false, {});
    EXPECT_TRUE(all<app::LinkedText>(row).empty());
    row.setDetail(QStringLiteral("Works while Watch what I type is on."));
    EXPECT_EQ(row.detail(), QStringLiteral("Works while Watch what I type is on."));
    row.setDetail(std::nullopt);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(all<app::LinkedText>(row).empty());
}

TEST(SettingsRow, StackedControlGetsTheRowsWidth)
{
    SettingsRow row(QStringLiteral("Anthropic key"), QStringLiteral("No key saved."), true, {});
    auto* field = new QLabel(QStringLiteral("field"));
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row.addControl(field);
    row.resize(600, 200);
    row.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(field->width(), 600);
    EXPECT_GT(field->y(), 0) << "under the label";
}

TEST(SettingsSection, Screenshot)
{
    for (const auto appearance : {ui::Appearance::Light, ui::Appearance::Dark}) {
        Clocked t;
        SavedToast toast(t.scheduler);
        QWidget page;
        ui::applyAppearance(page, appearance);
        page.setAutoFillBackground(true);
        auto* stack = new QVBoxLayout(&page);
        stack->setContentsMargins(28, 20, 28, 26);
        stack->setSpacing(18);
        auto* label = new app::SavedLabel(toast, &page);
        stack->addWidget(label, 0, Qt::AlignRight);
        auto* section = new SettingsSection(
            QStringLiteral("Startup"), QStringLiteral("A footnote with [a link](typlark://settings/apps)."), {}, &page);
        auto* one = new SettingsRow(QStringLiteral("Launch at login"),
                                    QStringLiteral("Typlark starts with your computer."), false, {});
        one->addControl(ui::brandSwitch(QStringLiteral("Launch at login")));
        section->addLine(one);
        auto* two = new SettingsRow(QStringLiteral("Anthropic key"), QStringLiteral("No key saved."), true, {});
        two->addControl(new QLabel(QStringLiteral("(stacked control)")));
        section->addLine(two);
        stack->addWidget(section);
        toast.show();
        page.resize(880, 320);
        QDir().mkpath(TYPLARK_TEST_OUTPUT);
        const QString name = appearance == ui::Appearance::Light ? "light" : "dark";
        EXPECT_TRUE(page.grab().save(QStringLiteral(TYPLARK_TEST_OUTPUT "/settings-section-") + name + ".png"));
    }
}
