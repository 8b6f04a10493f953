// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DeckSelect.h"

#include <QMenu>
#include <QPainter>
#include <QtMath>

#include "ui/FieldFrame.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/SymbolIcons.h"
#include "ui/Typo.h"

namespace typlark::ui {

namespace {
// Pixel metrics: kPad at each side, kChevron the chevron's square, kGap between title and chevron,
// kMinSpacer extra room always kept before the chevron.
constexpr qreal kPad = 10;
constexpr qreal kChevron = 9;
constexpr qreal kGap = 6;
constexpr qreal kMinSpacer = 4;
} // namespace

DeckSelect::DeckSelect(const QVariant& selection, std::vector<Option> options, std::optional<int> width,
                       QWidget* parent)
    : QAbstractButton(parent)
    , m_selection(selection)
    , m_options(std::move(options))
    , m_width(width)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The accessible description carries the current title and is refreshed on every path that
    // changes the selection or the options.
    setAccessibleDescription(current());
    connect(this, &QAbstractButton::clicked, this, &DeckSelect::openMenu);
}

void DeckSelect::setSelection(const QVariant& value)
{
    m_selection = value;
    setAccessibleDescription(current());
    updateGeometry();
    update();
}

void DeckSelect::setOptions(std::vector<Option> options)
{
    m_options = std::move(options);
    setAccessibleDescription(current());
    updateGeometry();
    update();
}

QString DeckSelect::current() const
{
    // A linear search: with duplicate values the first option's title wins, and nothing matching
    // gives an empty title.
    for (const auto& [value, title] : m_options) {
        if (value == m_selection) {
            return title;
        }
    }
    return {};
}

bool DeckSelect::isChecked(int index) const
{
    return index >= 0 && index < int(m_options.size()) && m_options[index].first == m_selection;
}

QSize DeckSelect::sizeHint() const
{
    // A fixed width, when given, replaces measuring the title; the height is 28 either way.
    if (m_width) {
        return {*m_width, 28};
    }
    const qreal title = textWidth(Typo::body(), current());
    // A title 50 wide gives 50 + 6 + 4 + 6 + 9 = 75, plus 20 of padding, 95; an empty title drops
    // the first gap and gives 39 + 20 = 59.
    const qreal inner = title + (title > 0 ? kGap : 0) + kMinSpacer + kGap + kChevron;
    return {qCeil(inner + kPad * 2), 28};
}

QSize DeckSelect::minimumSizeHint() const
{
    return sizeHint();
}

void DeckSelect::openMenu()
{
    QMenu menu(this);
    const QIcon check = SymbolIcons::icon(QStringLiteral("checkmark"));
    for (int i = 0; i < int(m_options.size()); ++i) {
        QAction* action = menu.addAction(m_options[i].second);
        if (isChecked(i)) {
            action->setIcon(check);
        }
        // The option's index rides in the action's data so the chosen action maps back to
        // m_options after exec.
        action->setData(i);
    }
    // exec runs a nested event loop with the menu opened under the bottom-left corner; it returns
    // null when dismissed, and then nothing changes and nothing is emitted.
    QAction* chosen = menu.exec(mapToGlobal(QPoint(0, height())));
    if (!chosen) {
        return;
    }
    const int index = chosen->data().toInt();
    m_selection = m_options[index].first;
    setAccessibleDescription(current());
    updateGeometry();
    update();
    emit selectionChanged(m_selection);
}

void DeckSelect::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    paintFieldFrame(p, *this, r, 6);
    const QRectF chevron(r.right() - kPad - kChevron, r.center().y() - kChevron / 2, kChevron, kChevron);
    // The title box runs from the left pad to the chevron less both spacers, clamped at zero,
    // matching the sum in sizeHint; longer titles are elided with an ellipsis.
    const QRectF titleRect(kPad, 0, qMax<qreal>(0, chevron.left() - kGap - kMinSpacer - kPad), r.height());
    p.setFont(Typo::body());
    p.setPen(tokenColor(*this, Palette::ink));
    const QString shown = QFontMetricsF(Typo::body()).elidedText(current(), Qt::ElideRight, titleRect.width());
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    SymbolIcons::paint(p, QStringLiteral("chevron.up.chevron.down"), chevron, tokenColor(*this, Palette::muted));
}

} // namespace typlark::ui
