// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLayout>
#include <QSizeF>

#include <optional>
#include <vector>

namespace typlark::ui {

// A layout that places items like the words of a paragraph: left to right,
// breaking lines only between items, each item at its ideal size and
// centred vertically in its line.
class WordFlow : public QLayout {
public:
    struct Item {
        int index = 0;
        QSizeF size;
    };
    struct Line {
        std::vector<Item> items;
        qreal width = 0;
        qreal height = 0;
    };

    // Line breaking at a width. An item that does not fit after others
    // starts a new line; an item on an empty line stays, however wide.
    static std::vector<Line> lines(const std::vector<QSizeF>& sizes, qreal width, qreal space);
    // The size for an offered width (none: everything on one line).
    static QSizeF sizeThatFits(const std::vector<QSizeF>& sizes, std::optional<qreal> width, qreal space,
                               qreal lineSpacing);

    explicit WordFlow(QWidget* parent = nullptr, qreal space = 3.6, qreal lineSpacing = 3);
    ~WordFlow() override;

    qreal space() const { return m_space; }
    qreal lineSpacing() const { return m_lineSpacing; }

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<QSizeF> measure() const;
    std::vector<QLayoutItem*> m_items;
    qreal m_space;
    qreal m_lineSpacing;
};

} // namespace typlark::ui
