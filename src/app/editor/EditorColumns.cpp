// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/EditorColumns.h"

#include <QWidget>
#include <QWidgetItem>

#include <algorithm>
#include <numeric>

namespace typlark::app {

EditorColumns::EditorColumns(QWidget* parent)
    : QLayout(parent)
{
    // No margins and no spacing, so the children sit edge to edge and their widths alone make up
    // the row.
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

EditorColumns::~EditorColumns()
{
    // The layout owns each item, including the ones addWidget creates; deleting a QWidgetItem
    // leaves its widget to the widget's parent.
    for (auto& child : m_children) {
        delete child.item;
    }
}

void EditorColumns::addWidget(QWidget* widget, std::optional<EditorColumnSizing> sizing)
{
    addChildWidget(widget);
    // The new item stays owned by m_children until takeAt hands it back.
    m_children.push_back({new QWidgetItem(widget), sizing});
    invalidate();
}

void EditorColumns::addItem(QLayoutItem* item)
{
    // Items added through the generic QLayout path get no sizing and so keep the width of their
    // size hint.
    m_children.push_back({item, std::nullopt});
}

QLayoutItem* EditorColumns::itemAt(int index) const
{
    return index >= 0 && index < count() ? m_children[static_cast<std::size_t>(index)].item : nullptr;
}

QLayoutItem* EditorColumns::takeAt(int index)
{
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    QLayoutItem* item = m_children[static_cast<std::size_t>(index)].item;
    // The returned item now belongs to the caller, and the destructor no longer deletes it.
    m_children.erase(m_children.begin() + index);
    return item;
}

int EditorColumns::count() const
{
    return static_cast<int>(m_children.size());
}

std::vector<int> EditorColumns::widths(std::optional<int> width) const
{
    std::vector<EditorColumnSizing> sizings;
    sizings.reserve(m_children.size());
    for (const auto& child : m_children) {
        // A child without a sizing counts as intrinsic at its current size hint width.
        sizings.push_back(child.sizing ? *child.sizing : EditorColumnSizing::intrinsic(child.item->sizeHint().width()));
    }
    const auto exact = editorColumnWidths(width ? std::optional<double>(*width) : std::nullopt, sizings);
    std::vector<int> out;
    out.reserve(exact.size());
    for (double w : exact) {
        out.push_back(static_cast<int>(w));
    }
    return out;
}

QSize EditorColumns::sizeHint() const
{
    // No width means the ideal: shrinking children get their ideal widths.
    const auto w = widths(std::nullopt);
    int height = 0;
    for (const auto& child : m_children) {
        height = std::max(height, child.item->sizeHint().height());
    }
    return {std::accumulate(w.begin(), w.end(), 0), height};
}

QSize EditorColumns::minimumSize() const
{
    // Width 0 pushes t to 0 and the leftover below every minimum, so each child gets its minimum
    // and this is the narrowest row.
    const auto w = widths(0);
    int height = 0;
    for (const auto& child : m_children) {
        height = std::max(height, child.item->minimumSize().height());
    }
    return {std::accumulate(w.begin(), w.end(), 0), height};
}

void EditorColumns::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    // Children go left to right from the rect's x, each at full height; when the minimums exceed
    // the rect, the last ones run past its right edge.
    const auto w = widths(rect.width());
    int x = rect.x();
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        m_children[i].item->setGeometry(QRect(x, rect.y(), w[i], rect.height()));
        x += w[i];
    }
}

} // namespace typlark::app
