// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WordFlow.h"

#include <QWidget>
#include <QtMath>

#include <limits>

namespace typlark::ui {

// Greedy breaking: an item joins the current line unless the space plus its width would go past
// `width`. A line always takes its first item, so an item wider than `width` stands alone. With
// widths 40, 30, 50, space 5 and width 80, the lines are 75 and 50 wide.
std::vector<WordFlow::Line> WordFlow::lines(const std::vector<QSizeF>& sizes, qreal width, qreal space)
{
    // Starts with one line, so an empty list still gives one line of zero size, and later code can
    // rely on at least one line.
    std::vector<Line> result(1);
    for (int i = 0; i < int(sizes.size()); ++i) {
        const QSizeF size = sizes[i];
        if (!result.back().items.empty() && result.back().width + space + size.width() > width) {
            result.emplace_back();
        }
        Line& line = result.back();
        // The space is counted only between items, never before the first one.
        line.width += size.width() + (line.items.empty() ? 0 : space);
        line.height = qMax(line.height, size.height());
        line.items.push_back({i, size});
    }
    return result;
}

QSizeF WordFlow::sizeThatFits(const std::vector<QSizeF>& sizes, std::optional<qreal> width, qreal space,
                              qreal lineSpacing)
{
    // No width means an infinite width, so every item lands on one line.
    const auto broken = lines(sizes, width.value_or(std::numeric_limits<qreal>::infinity()), space);
    qreal height = 0;
    qreal widest = 0;
    for (const Line& line : broken) {
        height += line.height;
        widest = qMax(widest, line.width);
    }
    // Line spacing goes only between lines; broken always has at least one line.
    height += lineSpacing * qreal(broken.size() - 1);
    // The width is capped at the given width even when an item alone is wider.
    const qreal w = (!width || widest < *width) ? widest : *width;
    return {w, height};
}

WordFlow::WordFlow(QWidget* parent, qreal space, qreal lineSpacing)
    : QLayout(parent)
    , m_space(space)
    , m_lineSpacing(lineSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items and deletes each one.
WordFlow::~WordFlow()
{
    for (QLayoutItem* item : m_items) {
        delete item;
    }
}

void WordFlow::addItem(QLayoutItem* item)
{
    m_items.push_back(item);
    // Invalidated so cached sizes are computed again with the new item.
    invalidate();
}

QLayoutItem* WordFlow::itemAt(int index) const
{
    // Out of range gives null, which is how QLayout finds the end of the items.
    return index >= 0 && index < count() ? m_items[index] : nullptr;
}

QLayoutItem* WordFlow::takeAt(int index)
{
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    // The item is removed without being deleted; the caller owns it now.
    QLayoutItem* item = m_items[index];
    m_items.erase(m_items.begin() + index);
    invalidate();
    return item;
}

std::vector<QSizeF> WordFlow::measure() const
{
    std::vector<QSizeF> sizes;
    sizes.reserve(m_items.size());
    for (QLayoutItem* item : m_items) {
        // A hidden (empty) item measures 0 × 0 but still keeps its slot and gets a space before it
        // on its line.
        sizes.emplace_back(item->isEmpty() ? QSizeF(0, 0) : QSizeF(item->sizeHint()));
    }
    return sizes;
}

int WordFlow::heightForWidth(int width) const
{
    // Box layouts ask with the width of the whole column, even of a widget
    // held narrower; break lines at the width it will really get.
    if (const QWidget* host = parentWidget(); host && host->layout() == this) {
        width = qMin(width, host->maximumWidth());
    }
    const QMargins m = contentsMargins();
    const QSizeF s = sizeThatFits(measure(), qreal(width - m.left() - m.right()), m_space, m_lineSpacing);
    return qCeil(s.height()) + m.top() + m.bottom();
}

QSize WordFlow::sizeHint() const
{
    const QMargins m = contentsMargins();
    const QSizeF s = sizeThatFits(measure(), std::nullopt, m_space, m_lineSpacing);
    // The hint places every item on a single line.
    return QSize(qCeil(s.width()), qCeil(s.height())).grownBy(m);
}

QSize WordFlow::minimumSize() const
{
    // The widest item across and the tallest down: the real height comes
    // from heightForWidth once the width is known.
    QSizeF largest;
    for (const QSizeF& s : measure()) {
        largest = largest.expandedTo(s);
    }
    const QMargins m = contentsMargins();
    return QSize(qCeil(largest.width()), qCeil(largest.height())).grownBy(m);
}

void WordFlow::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    qreal y = area.top();
    for (const Line& line : lines(measure(), area.width(), m_space)) {
        qreal x = area.left();
        for (const Item& item : line.items) {
            // An item shorter than its line is centred vertically in it.
            const qreal top = y + (line.height - item.size.height()) / 2.0;
            // Positions are rounded to whole pixels and sizes rounded up, so no item is cut short.
            m_items[item.index]->setGeometry(
                QRect(qRound(x), qRound(top), qCeil(item.size.width()), qCeil(item.size.height())));
            x += item.size.width() + m_space;
        }
        y += line.height + m_lineSpacing;
    }
}

} // namespace typlark::ui
