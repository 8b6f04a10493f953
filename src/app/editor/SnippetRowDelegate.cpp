// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/SnippetRowDelegate.h"

#include <QPainter>

#include "app/editor/RowRules.h"
#include "app/editor/SnippetListModel.h"
#include "core/Snippet.h"
#include "ui/Metrics.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/SymbolIcons.h"
#include "ui/Typo.h"

namespace typlark::app {

namespace {

constexpr qreal kRowSide = 8;
constexpr qreal kChipHeight = 16;
constexpr qreal kChipPadding = 5;
constexpr qreal kChipSpacing = 4;

// Gives the caption text width plus 5 px on each side, rounded up. For example, a text width of
// 20.3 gives 30.3, which rounds to 31.
qreal chipWidth(const QString& text)
{
    return std::ceil(ui::textWidth(ui::Typo::caption(), text) + 2 * kChipPadding);
}

// Draws a radius-4 outline in the rule colour, with the caption text centred in the muted colour.
void paintChip(QPainter& p, const QWidget& widget, const QRectF& rect, const QString& text)
{
    ui::strokeInside(p, rect, 4, ui::tokenColor(widget, ui::Palette::rule));
    p.setFont(ui::Typo::caption());
    p.setPen(ui::tokenColor(widget, ui::Palette::muted));
    p.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
}

} // namespace

// The height comes only from whether the snippet has tags. A row without a snippet pointer gets
// the plain height, and the width follows the view's option rect.
QSize SnippetRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* snippet = static_cast<const core::Snippet*>(
        index.data(SnippetListModel::SnippetRole).value<const void*>());
    const bool tags = snippet && !snippet->tags().empty();
    return {option.rect.width(),
            tags ? ui::Metrics::Editor::snippetRowWithTagsHeight : ui::Metrics::Editor::snippetRowHeight};
}

void SnippetRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* snippet = static_cast<const core::Snippet*>(
        index.data(SnippetListModel::SnippetRole).value<const void*>());
    // Every colour is resolved against the widget, so a row with no widget or no snippet paints
    // nothing.
    if (!snippet || !option.widget) {
        return;
    }
    const QWidget& w = *option.widget;
    QPainter& p = *painter;
    // Saved here and restored at the end, so the fonts, pens and hints set below do not leak into
    // the next row.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const bool selected = index.data(SnippetListModel::SelectedRole).toBool();
    const bool focused = index.data(SnippetListModel::FocusedRole).toBool();
    const QString conflict = index.data(SnippetListModel::ConflictRole).toString();
    const bool inConflict = !conflict.isEmpty();
    // Each row is inset 6 px (listPadding) on both sides.
    const QRectF row = QRectF(option.rect).adjusted(listPadding, 0, -listPadding, 0);

    // The selection fill wins over the conflict wash. For the border, a row that is both selected
    // and focused gets the half-opacity accent line. Any other conflicted row, selected or not,
    // gets the amber line.
    if (selected) {
        ui::fillRounded(p, row, 6, ui::tokenColor(w, ui::Palette::selection));
    } else if (inConflict) {
        ui::fillRounded(p, row, 6, ui::withOpacity(ui::tokenColor(w, ui::Palette::warn), 0.08));
    }
    if (selected && focused) {
        ui::strokeInside(p, row, 6, ui::withOpacity(ui::tokenColor(w, ui::Palette::accent), 0.5));
    } else if (inConflict) {
        ui::strokeInside(p, row, 6, ui::tokenColor(w, ui::Palette::amberLine));
    }

    const QRectF content = row.adjusted(kRowSide, 0, -kRowSide, 0);
    const QFont labelFont = ui::Typo::bodyMedium();
    const QFont monoFont = ui::Typo::mono();
    const QFont previewFont = ui::Typo::small();
    const qreal topHeight = QFontMetricsF(labelFont).height();
    const qreal previewHeight = QFontMetricsF(previewFont).height();
    const bool hasTags = !snippet->tags().empty();
    // The block is the label line, a 2 px gap and the preview line. With tags it adds 3 px and the
    // 16 px chip line. The whole block is centred vertically in the row.
    const qreal total = topHeight + 2 + previewHeight + (hasTags ? 2 + 1 + kChipHeight : 0);
    qreal y = content.top() + (content.height() - total) / 2;

    // Top line: mark, label (gives way first), trigger at full width.
    qreal x = content.left();
    // The 11 px mark plus an 8 px gap pushes the label 19 px to the right.
    if (inConflict) {
        ui::SymbolIcons::paint(p, QStringLiteral("exclamationmark.triangle.fill"),
                               QRectF(x, y + (topHeight - 11) / 2, 11, 11), ui::tokenColor(w, ui::Palette::warn));
        x += 11 + 8;
    }
    // An empty TriggerRole falls back to the snippet's abbreviation.
    QString trigger = index.data(SnippetListModel::TriggerRole).toString();
    if (trigger.isEmpty()) {
        trigger = QString::fromStdString(snippet->abbreviation);
    }
    const qreal triggerWidth = ui::textWidth(monoFont, trigger);
    const QFontMetricsF labelMetrics(labelFont);
    const QFontMetricsF monoMetrics(monoFont);
    const qreal baseline = y + labelMetrics.ascent();
    p.setFont(monoFont);
    p.setPen(ui::tokenColor(w, ui::Palette::muted));
    p.drawText(QPointF(content.right() - triggerWidth, baseline), trigger);
    // The trigger is drawn first at its full width, and the label gets what is left minus an 8 px
    // gap, never below 0. For example, with content.right() at 300, a trigger 60 px wide and x at
    // 8, labelRoom is 232.
    const qreal labelRoom = std::max<qreal>(0, content.right() - triggerWidth - 8 - x);
    p.setFont(labelFont);
    p.setPen(ui::tokenColor(w, ui::Palette::ink));
    p.drawText(QPointF(x, baseline),
               labelMetrics.elidedText(QString::fromStdString(snippet->displayLabel()), Qt::ElideRight, labelRoom));
    y += topHeight + 2;

    // Preview line.
    p.setFont(previewFont);
    p.setPen(ui::tokenColor(w, ui::Palette::muted));
    const QString preview = QString::fromStdString(snippet->preview());
    // The preview starts at the content's left edge, not after the mark, and is cut to the full
    // content width.
    p.drawText(QPointF(content.left(), y + QFontMetricsF(previewFont).ascent()),
               QFontMetricsF(previewFont).elidedText(preview, Qt::ElideRight, content.width()));
    y += previewHeight;

    // Tag line.
    if (hasTags) {
        // 3 px separate the preview line from the chips.
        y += 2 + 1;
        std::vector<double> widths;
        for (const auto& tag : snippet->tags()) {
            widths.push_back(chipWidth(QString::fromStdString(tag)));
        }
        const auto plus = [](int hidden) { return chipWidth(QStringLiteral("+") + QString::number(hidden)); };
        // visibleTagCount gets every chip width, a width function for the "+N" chip, the content
        // width and the spacing. Chips are then drawn left to right up to that count.
        const int shown = visibleTagCount(widths, plus, content.width(), kChipSpacing);
        qreal cx = content.left();
        for (int i = 0; i < shown; ++i) {
            const qreal cw = widths[static_cast<std::size_t>(i)];
            paintChip(p, w, QRectF(cx, y, cw, kChipHeight),
                      QString::fromStdString(snippet->tags()[static_cast<std::size_t>(i)]));
            cx += cw + kChipSpacing;
        }
        // The tags that do not fit are counted into one "+N" chip, placed right after the last
        // shown chip.
        const int hidden = static_cast<int>(widths.size()) - shown;
        if (hidden > 0) {
            const QString text = QStringLiteral("+") + QString::number(hidden);
            paintChip(p, w, QRectF(cx, y, chipWidth(text), kChipHeight), text);
        }
    }
    (void)monoMetrics;
    p.restore();
}

} // namespace typlark::app
