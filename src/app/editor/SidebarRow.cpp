// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/SidebarRow.h"

#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "ui/Metrics.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/SymbolIcons.h"
#include "ui/Typo.h"

namespace typlark::app {

namespace {

// Inset at both ends: the icon box starts this far from the left edge, and the count, or the badge
// when there is no count, ends this far from the right edge.
constexpr qreal kSide = 8;
// Width kept for the symbol; the 13-point icon is centred in it, so it starts at 8 + (15 − 13) / 2
// = 9.
constexpr qreal kIconBox = 15;
// Gap between the icon box and the title, and between the count and the badge.
constexpr qreal kSpacing = 8;

// Count digits use the small type with a fixed-pitch style hint.
QFont countFont()
{
    QFont f = ui::Typo::small();
    f.setStyleHint(QFont::TypeWriter);
    return f;
}

QFont badgeFont()
{
    return ui::Typo::caption();
}

} // namespace

// The height never changes, so every row in the sidebar is the same height whatever its look; the
// accessible name follows the title.
SidebarRow::SidebarRow(Look look, QWidget* parent)
    : QWidget(parent)
    , m_look(std::move(look))
{
    setFixedHeight(ui::Metrics::Editor::sidebarRowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_look.title);
}

void SidebarRow::setLook(Look look)
{
    // The defaulted operator== compares every field, so an unchanged look skips both the
    // accessible-name update and the repaint.
    if (look == m_look) {
        return;
    }
    m_look = std::move(look);
    setAccessibleName(m_look.title);
    update();
}

// Sets the accepted type and the handler together; setAcceptDrops(true) is what makes Qt send this
// widget any drag events at all.
void SidebarRow::acceptDrops(const QString& mimeType, std::function<void(const QByteArray&)> onDrop)
{
    m_dropType = mimeType;
    m_onDrop = std::move(onDrop);
    setAcceptDrops(true);
}

QString SidebarRow::badgeTooltip(int count)
{
    // Only the noun changes with the count: 1 gives "1 snippet here share…", 2 gives "2 snippets
    // here share…".
    return QString::number(count) + QStringLiteral(" snippet") + (count == 1 ? QString() : QStringLiteral("s"))
        + QStringLiteral(" here share a trigger with another");
}

QSize SidebarRow::sizeHint() const
{
    return {160, ui::Metrics::Editor::sidebarRowHeight};
}

QSize SidebarRow::minimumSizeHint() const
{
    return {80, ui::Metrics::Editor::sidebarRowHeight};
}

// Recomputes where paintEvent puts the badge, so the tooltip hit test in event() lands on the
// painted badge; the empty rect for zero warnings contains no point and is skipped when painting.
QRectF SidebarRow::badgeRect() const
{
    if (m_look.warnings <= 0) {
        return {};
    }
    const QString number = QLocale().toString(m_look.warnings);
    // 4 padding, 8 for the triangle, 2 gap, the number, 4 padding; a 10-point-wide number gives a
    // badge 28 wide.
    const qreal w = 4 + 8 + 2 + ui::textWidth(badgeFont(), number) + 4;
    const qreal h = ui::textHeight(badgeFont()) + 2;
    qreal right = width() - kSide;
    // Must mirror the count step in paintEvent: on a 200-wide row with a 20-wide count, the badge
    // ends at 200 − 8 − 20 − 8 = 164.
    if (m_look.count) {
        right -= ui::textWidth(countFont(), QLocale().toString(*m_look.count)) + kSpacing;
    }
    return {right - w, (height() - h) / 2, w, h};
}

// Lays out from the right: the count at the edge, then the badge, and the title takes whatever is
// left between the icon and them.
void SidebarRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r = rect();
    // The selection wash wins over the drop tint, so a selected row shows no drop highlight.
    if (m_look.selected) {
        ui::fillRounded(p, r, 6, ui::tokenColor(*this, ui::Palette::selection));
    } else if (m_dropping) {
        ui::fillRounded(p, r, 6, ui::tokenColor(*this, ui::Palette::tint));
    }
    // Warn tone takes precedence, then utility rows are muted, and every other row uses the
    // accent.
    const ui::DynamicColor& iconColor = m_look.tone == Tone::warn ? ui::Palette::warn
        : m_look.utility                                          ? ui::Palette::muted
                                                                  : ui::Palette::accent;
    ui::SymbolIcons::paint(p, m_look.icon, QRectF(kSide + (kIconBox - 13) / 2, (r.height() - 13) / 2, 13, 13),
                           ui::tokenColor(*this, iconColor));

    qreal right = r.width() - kSide;
    if (m_look.count) {
        const QString number = QLocale().toString(*m_look.count);
        const qreal w = ui::textWidth(countFont(), number);
        p.setFont(countFont());
        p.setPen(ui::tokenColor(*this, ui::Palette::muted));
        p.drawText(QRectF(right - w - 1, 0, w + 1, r.height()), Qt::AlignRight | Qt::AlignVCenter, number);
        right -= w + kSpacing;
    }
    // badgeRect() works out the badge position on its own, from the same count width, rather than
    // reading the local right.
    if (const QRectF badge = badgeRect(); !badge.isEmpty()) {
        ui::fillRounded(p, badge, 4, ui::withOpacity(ui::tokenColor(*this, ui::Palette::warn), 0.14));
        ui::SymbolIcons::paint(p, QStringLiteral("exclamationmark.triangle.fill"),
                               QRectF(badge.left() + 4, badge.center().y() - 4, 8, 8),
                               ui::tokenColor(*this, ui::Palette::warn));
        p.setFont(badgeFont());
        p.setPen(ui::tokenColor(*this, ui::Palette::warnInk));
        // Text starts 14 in, past the padding, triangle and gap, and is centred in the remaining
        // width.
        p.drawText(QRectF(badge.left() + 14, badge.top(), badge.width() - 16, badge.height()), Qt::AlignCenter,
                   QLocale().toString(m_look.warnings));
        // The title stops 4 short of the badge, or 4 short of the count or the edge when there is
        // no badge.
        right = badge.left() - 4;
    } else {
        right -= 4;
    }
    const qreal left = kSide + kIconBox + kSpacing;
    p.setFont(ui::Typo::body());
    p.setPen(ui::tokenColor(*this, ui::Palette::ink));
    // Clamped at zero so a very narrow row gives an empty title rect; the title is cut with an
    // ellipsis to that width.
    const QRectF titleRect(left, 0, std::max<qreal>(0, right - left), r.height());
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(ui::Typo::body()).elidedText(m_look.title, Qt::ElideRight, titleRect.width()));
}

bool SidebarRow::event(QEvent* event)
{
    // Only a tooltip request over the badge is answered here; anywhere else the default handling
    // applies.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (badgeRect().contains(help->pos())) {
            QToolTip::showText(help->globalPos(), badgeTooltip(m_look.warnings), this);
            return true;
        }
    }
    return QWidget::event(event);
}

void SidebarRow::mousePressEvent(QMouseEvent* event)
{
    // Records whether the left button started the press here, so a release only counts as a click
    // after a press on this row.
    m_pressed = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void SidebarRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Dragging out of the row before releasing cancels the click, because the release point must
    // lie inside the row.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click) {
        emit clicked();
    }
    QWidget::mouseReleaseEvent(event);
}

void SidebarRow::dragEnterEvent(QDragEnterEvent* event)
{
    // An empty m_dropType means acceptDrops was never called, so every drag is refused and the row
    // is never tinted.
    if (!m_dropType.isEmpty() && event->mimeData()->hasFormat(m_dropType)) {
        m_dropping = true;
        update();
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void SidebarRow::dragMoveEvent(QDragMoveEvent* event)
{
    // The type is checked again on every move so the proposed action keeps being accepted.
    if (!m_dropType.isEmpty() && event->mimeData()->hasFormat(m_dropType)) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void SidebarRow::dragLeaveEvent(QDragLeaveEvent* event)
{
    // Clears the tint set in dragEnterEvent.
    m_dropping = false;
    update();
    QWidget::dragLeaveEvent(event);
}

bool SidebarRow::drop(const QMimeData& data)
{
    // Public so callers can hand data over without a drop event; it returns true for a matching
    // type even when no handler is set.
    if (m_dropType.isEmpty() || !data.hasFormat(m_dropType)) {
        return false;
    }
    if (m_onDrop) {
        m_onDrop(data.data(m_dropType));
    }
    return true;
}

void SidebarRow::dropEvent(QDropEvent* event)
{
    // The tint is cleared before handling, since a completed drop gets no dragLeaveEvent.
    m_dropping = false;
    update();
    if (drop(*event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

} // namespace typlark::app
