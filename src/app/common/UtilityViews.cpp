// SPDX-License-Identifier: GPL-3.0-or-later
#include "UtilityViews.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QtMath>

#include "app/common/LogRange.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

namespace {

// Side margin of a utility column in pixels. Both utilityColumn and utilityColumnSpan use it, so
// the span reported for painting matches the laid-out column only while they share this one value.
constexpr int kMargin = 22;

} // namespace

QWidget* utilityColumn(QWidget* content, int width, QWidget* parent)
{
    auto* column = new QWidget(parent);
    auto* row = new QHBoxLayout(column);
    row->setContentsMargins(kMargin, 0, kMargin, 0);
    row->setSpacing(0);
    // Only this cap bounds the column: the row itself has no maximum, so the row still spans the
    // whole window and the margins stay fixed at kMargin.
    content->setMaximumWidth(width);
    // The content takes the room up to its maximum; the stretches share the
    // rest, so the column stays centred.
    row->addStretch(0);
    row->addWidget(content, 1);
    row->addStretch(0);
    return column;
}

std::pair<int, int> utilityColumnSpan(int available, int width)
{
    // Clamps the content width to what fits between the two margins, never below zero, and splits
    // the leftover evenly for the left edge. With available 500 and width 400, inner is min(400,
    // 456) = 400 and the left edge is 50; with available 300, inner is 256 and the left edge is
    // 22.
    const int inner = std::max(0, std::min(width, available - 2 * kMargin));
    return {(available - inner) / 2, inner};
}

void paintGlyph(QPainter& p, Glyph glyph, const QRectF& r, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Draws in a square of the smaller side centred in the rect, so glyphs keep their proportions
    // in a non-square rect. The stroke thickens with size but never drops below 1.2 pixels; for s
    // = 18 it is 18/9 = 2.
    const qreal s = std::min(r.width(), r.height());
    const QRectF box(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
    QPen pen(color, std::max<qreal>(1.2, s / 9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Maps fractions of that square to points: (0, 0) is its top-left corner and (1, 1) its
    // bottom-right, so every case below is drawn in unit coordinates.
    const auto at = [&box](qreal x, qreal y) {
        return QPointF(box.left() + x * box.width(), box.top() + y * box.height());
    };
    switch (glyph) {
    case Glyph::reload: {
        const QRectF arc = box.adjusted(s * 0.15, s * 0.15, -s * 0.15, -s * 0.15);
        // Qt arc angles are in sixteenths of a degree. This arc starts at 100° and sweeps 290°
        // anticlockwise, ending at 30° and leaving a 70° gap at the upper right, where the filled
        // arrowhead goes.
        p.drawArc(arc, 100 * 16, 290 * 16);
        QPainterPath head;
        head.moveTo(at(0.50, 0.02));
        head.lineTo(at(0.70, 0.16));
        head.lineTo(at(0.50, 0.30));
        // The head is filled rather than stroked, so the pen is dropped. The save/restore pair
        // around the switch keeps these brush and pen changes from reaching the caller's painter.
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawPath(head);
        break;
    }
    case Glyph::clear: {
        // A filled disc with a cross cut over it. The cross is white whatever colour is passed,
        // and slightly thicker than the other strokes (s/8).
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(box.adjusted(s * 0.05, s * 0.05, -s * 0.05, -s * 0.05));
        QPen cross(Qt::white, std::max<qreal>(1.2, s / 8), Qt::SolidLine, Qt::RoundCap);
        p.setPen(cross);
        p.drawLine(at(0.35, 0.35), at(0.65, 0.65));
        p.drawLine(at(0.65, 0.35), at(0.35, 0.65));
        break;
    }
    case Glyph::magnifier:
        p.drawEllipse(QRectF(at(0.1, 0.1), at(0.68, 0.68)));
        p.drawLine(at(0.62, 0.62), at(0.92, 0.92));
        break;
    case Glyph::expansions:
        p.drawLine(at(0.1, 0.25), at(0.9, 0.25));
        p.drawLine(at(0.1, 0.5), at(0.6, 0.5));
        p.drawLine(at(0.1, 0.75), at(0.45, 0.75));
        p.drawLine(at(0.75, 0.55), at(0.75, 0.95));
        p.drawLine(at(0.55, 0.75), at(0.95, 0.75));
        break;
    case Glyph::saved:
        p.drawLine(at(0.1, 0.1), at(0.42, 0.42));
        p.drawLine(at(0.42, 0.2), at(0.42, 0.42));
        p.drawLine(at(0.2, 0.42), at(0.42, 0.42));
        p.drawLine(at(0.9, 0.9), at(0.58, 0.58));
        p.drawLine(at(0.58, 0.8), at(0.58, 0.58));
        p.drawLine(at(0.8, 0.58), at(0.58, 0.58));
        break;
    case Glyph::typed:
        p.drawRoundedRect(QRectF(at(0.05, 0.2), at(0.95, 0.8)), s * 0.1, s * 0.1);
        // The dots land at x 0.30, 0.50 and 0.70 on the key row. drawPoint uses the round-capped
        // pen, so each one shows as a round dot as wide as the stroke.
        for (const qreal x : {0.25, 0.45, 0.65}) {
            p.drawPoint(at(x + 0.05, 0.4));
        }
        p.drawLine(at(0.3, 0.62), at(0.7, 0.62));
        break;
    case Glyph::snippets:
        p.drawRoundedRect(QRectF(at(0.1, 0.3), at(0.7, 0.9)), s * 0.08, s * 0.08);
        p.drawLine(at(0.3, 0.1), at(0.9, 0.1));
        p.drawLine(at(0.9, 0.1), at(0.9, 0.7));
        break;
    case Glyph::app:
        p.drawRoundedRect(box.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1), s * 0.22, s * 0.22);
        p.drawLine(at(0.35, 0.5), at(0.65, 0.5));
        p.drawLine(at(0.5, 0.35), at(0.5, 0.65));
        break;
    case Glyph::clock:
        p.drawEllipse(box.adjusted(s * 0.08, s * 0.08, -s * 0.08, -s * 0.08));
        p.drawLine(at(0.5, 0.5), at(0.5, 0.25));
        p.drawLine(at(0.5, 0.5), at(0.68, 0.6));
        break;
    }
    p.restore();
}

GlyphView::GlyphView(Glyph glyph, int size, const ui::DynamicColor& color, QWidget* parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_color(color)
{
    // The glyph is painted over the whole widget rect, so this fixed square size also sets the
    // glyph's size.
    setFixedSize(size, size);
}

void GlyphView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The colour token is resolved against this widget on every paint rather than stored as one
    // fixed colour.
    paintGlyph(p, m_glyph, rect(), ui::tokenColor(*this, m_color));
}

FlushIconButton::FlushIconButton(Glyph glyph, const QString& help, const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
{
    setToolTip(help);
    setAccessibleName(accessibleName);
    setCursor(Qt::PointingHandCursor);
    // Focus comes by Tab only, never by a click; the fixed size policy pins the button at its 30
    // by 28 size hint.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FlushIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // The background takes the field colour only while the button is held down, and the surface
    // colour otherwise.
    ui::fillRounded(p, r, 6, ui::tokenColor(*this, isDown() ? ui::Palette::field : ui::Palette::surface));
    ui::strokeInside(p, r, 6, ui::tokenColor(*this, ui::Palette::control));
    // The glyph is a 12-pixel square centred in the button, whatever the button's size.
    paintGlyph(p, m_glyph, QRectF(r.center().x() - 6, r.center().y() - 6, 12, 12),
               ui::tokenColor(*this, ui::Palette::ink));
}

UtilityEmptyState::UtilityEmptyState(QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(22, 22, 22, 22);
    // Equal stretches above and below the block keep it centred vertically.
    outer->addStretch(1);
    auto* block = new QWidget(this);
    block->setMaximumWidth(420);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The title starts empty; set() fills it. Detail blocks later go into this same column, below
    // the title.
    m_title = new ui::TokenLabel(QString(), ui::Typo::body(), ui::Palette::ink, block);
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    outer->addWidget(block, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}

void UtilityEmptyState::set(const QString& title, QWidget* detail)
{
    m_title->setFullText(title);
    if (m_detail != nullptr) {
        // Out of the layout now; deleted once any event it is in has ended.
        m_detail->hide();
        m_detail->setParent(nullptr);
        m_detail->deleteLater();
        m_detail = nullptr;
    }
    if (detail != nullptr) {
        // Only the title is kept as a member, so the block's column is reached through the title's
        // parent. Adding the detail there reparents it to the block.
        auto* column = static_cast<QVBoxLayout*>(m_title->parentWidget()->layout());
        column->addWidget(detail, 0, Qt::AlignHCenter);
        // One detail at a time: each call drops the previous one, and passing null just removes
        // it.
        m_detail = detail;
    }
}

QString UtilityEmptyState::title() const
{
    return m_title->fullText();
}

RetentionNoteRow::RetentionNoteRow(InAppLinkHandler inAppLinks, const QMargins& margins, QWidget* parent)
    : QWidget(parent)
    , m_inAppLinks(std::move(inAppLinks))
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(margins);
}

void RetentionNoteRow::refresh(std::int64_t range, std::int64_t retention)
{
    const auto note = LogRange::retentionNote(range, retention);
    // Converted to QString so it can be compared with the stored text.
    const std::optional<QString> text = note ? std::optional<QString>(QString::fromStdString(*note)) : std::nullopt;
    // A note means exactly one widget in the layout, and no note means an empty layout. The early
    // return needs both the same text and a layout that already matches it.
    if (text == m_text && (m_layout->count() > 0) == text.has_value()) {
        return;
    }
    m_text = text;
    // Removes and deletes every item along with its widget; deleting the null widget of a spacer
    // item does nothing.
    while (auto* item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (text) {
        // The shared in-app link handler is passed in, so links inside the note are routed through
        // it.
        auto* linked = new LinkedText(*text, ui::Typo::caption(), ui::Palette::muted, m_inAppLinks, this);
        // Wrapped lines end at the trailing edge, under the range picker.
        if (auto* label = linked->findChild<QLabel*>()) {
            label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        }
        m_layout->addWidget(linked);
    }
    // With no note the whole row is hidden, so it takes no room under the masthead.
    setVisible(text.has_value());
}

} // namespace typlark::app
