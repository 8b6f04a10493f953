// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QWidget>

#include "ui/WordFlow.h"

using namespace typlark::ui;

namespace {

// Reduces each line to the indices of its items, so the cases compare only which items share a
// line; a line with no items gives an empty row.
std::vector<std::vector<int>> indices(const std::vector<WordFlow::Line>& lines)
{
    std::vector<std::vector<int>> out;
    for (const auto& line : lines) {
        std::vector<int> row;
        for (const auto& item : line.items) {
            row.push_back(item.index);
        }
        out.push_back(row);
    }
    return out;
}

// A widget of a fixed ideal size.
class Block : public QWidget {
public:
    Block(int w, int h, QWidget* parent)
        : QWidget(parent)
        , m_size(w, h)
    {
    }
    // Gives the flow a known ideal size, which the placement test expects each widget's geometry
    // to take.
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

} // namespace

TEST(WordFlow, BreaksLinesAtWidths)
{
    const std::vector<QSizeF> sizes{{40, 16}, {40, 16}, {20, 16}, {150, 20}, {10, 16}};
    struct Case {
        qreal width;
        std::vector<std::vector<int>> lines;
    };
    // With spacing 3.6, items 0 and 1 need 40 + 3.6 + 40 = 83.6, so at 83.5 item 1 wraps; all
    // three small items need 107.2; item 3 at 150 always sits on a line of its own.
    const Case cases[] = {
        {100, {{0, 1}, {2}, {3}, {4}}},  {83.6, {{0, 1}, {2}, {3}, {4}}}, // an exact fit stays on the line
        {83.5, {{0}, {1, 2}, {3}, {4}}}, {107.2, {{0, 1, 2}, {3}, {4}}},
        {1000, {{0, 1, 2, 3, 4}}},       {10, {{0}, {1}, {2}, {3}, {4}}}, // each item alone, overflowing
    };
    for (const auto& c : cases) {
        EXPECT_EQ(indices(WordFlow::lines(sizes, c.width, 3.6)), c.lines) << c.width;
    }
    // Even with no items the result holds one line, which is empty.
    const auto none = WordFlow::lines({}, 100, 3.6);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(none[0].items.empty());
}

TEST(WordFlow, SizesForAnOfferedWidth)
{
    const std::vector<QSizeF> three{{40, 18}, {40, 18}, {20, 22}};
    // Width 100 splits into lines {0,1} and {2}; the width is the widest line (83.6), and the
    // height adds the line heights 18 and 22 plus the line spacing 3.
    QSizeF s = WordFlow::sizeThatFits(three, 100.0, 3.6, 3);
    EXPECT_DOUBLE_EQ(s.width(), 83.6);
    EXPECT_DOUBLE_EQ(s.height(), 18 + 3 + 22);
    // With no width offered, everything stays on one line as high as its tallest item.
    s = WordFlow::sizeThatFits(three, std::nullopt, 3.6, 3);
    EXPECT_DOUBLE_EQ(s.width(), 40 + 3.6 + 40 + 3.6 + 20);
    EXPECT_DOUBLE_EQ(s.height(), 22);
    // An item wider than the offered width reports the offered width, not its own.
    s = WordFlow::sizeThatFits({{150, 10}}, 100.0, 3.6, 3);
    EXPECT_DOUBLE_EQ(s.width(), 100);
    EXPECT_EQ(WordFlow::sizeThatFits({}, 100.0, 3.6, 3), QSizeF(0, 0));
}

TEST(WordFlow, PlacesItemsCentredInTheirLines)
{
    QWidget host;
    auto* flow = new WordFlow(&host, 3.6, 3);
    auto* a = new Block(40, 16, &host);
    auto* b = new Block(40, 22, &host);
    auto* c = new Block(30, 16, &host);
    flow->addWidget(a);
    flow->addWidget(b);
    flow->addWidget(c);
    // The items need 117.2 in all, so c wraps: a 22-high line, then a gap of 3, then a 16-high
    // line.
    EXPECT_EQ(flow->heightForWidth(100), 22 + 3 + 16);
    flow->setGeometry(QRect(0, 0, 100, 41));
    EXPECT_EQ(a->geometry(), QRect(0, 3, 40, 16)); // 3 below the top of a 22-high line
    // 40 + 3.6 = 43.6 rounds to 44.
    EXPECT_EQ(b->geometry(), QRect(44, 0, 40, 22));
    EXPECT_EQ(c->geometry(), QRect(0, 25, 30, 16));
}
