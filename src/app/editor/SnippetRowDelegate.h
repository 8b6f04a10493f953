// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStyledItemDelegate>

namespace typlark::app {

// Paints one snippet row of the list (no widget per row): the conflict mark,
// the label cut at its end, the trigger at full width, the preview line and
// the tag chips with "+<hidden>", on the selection or warning wash with the
// shown or conflict border. 50 pixels high, 69 with tags.
class SnippetRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The horizontal padding of the list around its rows.
    static constexpr int listPadding = 6;
};

} // namespace typlark::app
