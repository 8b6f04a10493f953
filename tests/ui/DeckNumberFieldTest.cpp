// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "ui/DeckLineEdit.h"
#include "ui/DeckNumberField.h"

using namespace typlark::ui;

TEST(DeckNumberField, CommitRules)
{
    struct Case {
        const char* typed;
        int value;
        std::optional<int> write;
        const char* text;
    };
    const Case cases[] = {
        {"12a3", 5, 120, "120"}, // 123 clamped to the range
        {"-7", 5, 7, "7"}, // signs are dropped
        {"0", 5, 1, "1"},
        {"", 5, std::nullopt, "5"},
        {"abc", 5, std::nullopt, "5"},
        {"5", 5, std::nullopt, "5"}, // an equal number writes nothing
        {"99999999999999999999", 5, std::nullopt, "5"}, // too large for 64 bits
        {"1½", 5, std::nullopt, "5"}, // numeric, but not an ASCII digit
        {"٣", 5, std::nullopt, "5"}, // Arabic-Indic three
        {"1 2", 5, 12, "12"},
        {"007", 5, 7, "7"},
        {"9223372036854775807", 5, 120, "120"},
    };
    for (const auto& c : cases) {
        const auto result = DeckNumberField::commit(QString::fromUtf8(c.typed), c.value, 1, 120);
        EXPECT_EQ(result.write, c.write) << c.typed;
        EXPECT_EQ(result.text, QString::fromUtf8(c.text)) << c.typed;
    }
}

TEST(DeckNumberField, TypingCommitsOnReturnAndFocusLoss)
{
    QWidget window;
    auto* field = new DeckNumberField(5, 1, 120, QStringLiteral("seconds"), &window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy spy(field, &DeckNumberField::valueChanged);

    QLineEdit* edit = field->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("12a3"));
    EXPECT_EQ(field->value(), 5); // typing alone never writes
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(field->value(), 120);
    EXPECT_EQ(field->text(), QStringLiteral("120"));
    ASSERT_EQ(spy.count(), 1);

    // An outside change while focused leaves the typed text alone; leaving
    // the field then commits what was typed.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("42"));
    field->setValue(9);
    EXPECT_EQ(field->text(), QStringLiteral("42"));
    other->setFocus();
    EXPECT_EQ(field->value(), 42);
    EXPECT_EQ(field->text(), QStringLiteral("42"));

    // Unfocused, an outside change shows at once.
    field->setValue(17);
    EXPECT_EQ(field->text(), QStringLiteral("17"));
}
