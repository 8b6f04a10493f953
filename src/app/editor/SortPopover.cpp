// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/SortPopover.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/editor/SortControl.h"
#include "app/editor/SortGlyphs.h"
#include "ui/Hairline.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/SymbolIcons.h"
#include "ui/Typo.h"

namespace typlark::app {

namespace {

// Row geometry: kPopoverSide insets the glyph column from each side, kGlyphWidth is that column's
// width, and kPopoverSpacing is the gap between glyph and label.
constexpr int kRowHeight = 26;
constexpr int kPopoverSide = 10;
constexpr int kPopoverSpacing = 8;
constexpr int kGlyphWidth = 12;
constexpr qreal kPopoverRadius = 6;

// Takes the view's explicit length, so the view need not end in a null character.
QString qtext(std::string_view view)
{
    return QString::fromUtf8(view.data(), static_cast<int>(view.size()));
}

// One row of the popover: a key, or the direction when key is none.
class PopoverRow final : public QAbstractButton {
public:
    // With no key this is the direction row; its text stays empty because its label depends on the
    // current sort and is painted. NoFocus keeps keyboard focus off the rows.
    PopoverRow(SortPopover& popover, std::optional<core::SortKey> key)
        : QAbstractButton(&popover)
        , m_popover(popover)
        , m_key(key)
    {
        setFixedHeight(kRowHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setText(key ? qtext(core::word(*key)) : QString());
    }

    // Ten narrower than the popover, which leaves room for the layout's 5-pixel margins on each
    // side.
    QSize sizeHint() const override { return {SortPopover::fixedWidth - 10, kRowHeight}; }

protected:
    void enterEvent(QEnterEvent*) override { hover(true); }
    void leaveEvent(QEvent*) override { hover(false); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A key row is hovered when the popover's hovered key equals its own key; the direction
        // row reads a separate flag.
        const bool hovered = m_key ? m_popover.hovered() == m_key : m_popover.hoveredDirection();
        if (hovered) {
            ui::fillRounded(p, rect(), kPopoverRadius, ui::tokenColor(*this, ui::Palette::accent));
        }
        const QColor ink = hovered ? QColor(Qt::white) : ui::tokenColor(*this, ui::Palette::ink);
        const core::SortSpec spec = m_popover.chip().spec();
        // The glyph column starts kPopoverSide in from the left, and the label takes the rest less
        // spacing and the right inset. With width 200 the glyph ends at 22, and the label starts
        // at 30 and is 160 wide.
        const QRectF glyph(kPopoverSide, 0, kGlyphWidth, height());
        QRectF label(glyph.right() + kPopoverSpacing, 0, width() - glyph.right() - kPopoverSpacing - kPopoverSide,
                     height());
        p.setFont(ui::Typo::body());
        if (m_key) {
            // Only the current key gets the 11-pixel check, centred vertically; every key row
            // draws its word.
            if (*m_key == spec.key) {
                const QRectF check(glyph.left(), (height() - 11) / 2.0, 11, 11);
                ui::SymbolIcons::paint(p, QStringLiteral("checkmark"), check, ink);
            }
            p.setPen(ink);
            p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, qtext(core::word(*m_key)));
            return;
        }
        // Direction row: the triangle shows the current direction, the label gives the direction
        // wording for the current key, and "Flip" is right-aligned in the same label rect in
        // smaller, muted text.
        const QColor arrow = hovered ? QColor(Qt::white) : ui::tokenColor(*this, ui::Palette::accent);
        sortGlyphs::paintTriangle(p, QRectF(glyph.left() + 2, (height() - 8) / 2.0, 8, 8), spec.ascending, arrow);
        p.setPen(ink);
        p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   qtext(core::directionWord(spec.key, spec.ascending)));
        p.setFont(ui::Typo::small());
        p.setPen(hovered ? ui::withOpacity(Qt::white, 0.8) : ui::tokenColor(*this, ui::Palette::muted));
        p.drawText(label, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, QStringLiteral("Flip"));
    }

private:
    void hover(bool entered)
    {
        if (m_key) {
            m_popover.hoverKey(*m_key, entered);
        } else {
            m_popover.hoverDirection(entered);
        }
    }

    SortPopover& m_popover;
    std::optional<core::SortKey> m_key;
};

} // namespace

// Qt::Popup makes a top-level popup parented to the chip. Rows are built in the order of the key
// enum's cases, then a hairline, then the direction row. Clicks call the chip's choose or flip and
// then ask for a repaint; the popover stays open while the user picks.
SortPopover::SortPopover(SortControl& chip)
    : QWidget(&chip, Qt::Popup)
    , m_chip(chip)
{
    setFixedWidth(fixedWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(5, 5, 5, 5);
    column->setSpacing(2);
    for (const core::SortKey key : core::EnumTraits<core::SortKey>::cases) {
        auto* row = new PopoverRow(*this, key);
        connect(row, &QAbstractButton::clicked, this, [this, key] {
            m_chip.choose(key);
            update();
        });
        column->addWidget(row);
        m_keyRows.push_back(row);
    }
    auto* divider = new ui::Hairline(false, this);
    // Added above and below the divider, 5 minus the layout's spacing of 2 makes each gap beside
    // the hairline 5 in total.
    column->addSpacing(5 - column->spacing());
    auto* dividerRow = new QHBoxLayout;
    // The hairline is inset 10 on each side.
    dividerRow->setContentsMargins(10, 0, 10, 0);
    dividerRow->addWidget(divider);
    column->addLayout(dividerRow);
    column->addSpacing(5 - column->spacing());
    m_directionRow = new PopoverRow(*this, std::nullopt);
    connect(m_directionRow, &QAbstractButton::clicked, this, [this] {
        m_chip.flip();
        update();
    });
    column->addWidget(m_directionRow);
}

// Entering sets the hovered key. Leaving clears it only while it is still that key, so a leave
// that arrives after the next row's enter keeps the new hover. Every key row repaints because the
// highlight moves between rows.
void SortPopover::hoverKey(core::SortKey key, bool entered)
{
    if (entered) {
        m_hovered = key;
    } else if (m_hovered == key) {
        m_hovered.reset();
    }
    update();
    for (auto* row : m_keyRows) {
        row->update();
    }
}

// Only the direction row reads this flag, so only that row repaints.
void SortPopover::hoverDirection(bool entered)
{
    m_hoveredDirection = entered;
    m_directionRow->update();
}

void SortPopover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Square corners: without a compositor a translucent popup would show
    // black where rounded corners leave it empty.
    const QRectF r = rect();
    p.fillRect(r, ui::tokenColor(*this, ui::Palette::surface));
    ui::strokeInside(p, r, 0, ui::tokenColor(*this, ui::Palette::edge));
}

void SortPopover::mousePressEvent(QMouseEvent* event)
{
    // A click outside closes the popover. On the chip's sort button that
    // click only closes it (the button would open it again); elsewhere it
    // goes on to what it hit, so a flip from the chip still flips.
    if (!rect().contains(event->position().toPoint())) {
        const QAbstractButton* opener = m_chip.sortButton();
        const QPoint local = opener->mapFromGlobal(event->globalPosition().toPoint());
        // The flag is set on every outside press to that press's value, so an earlier click on the
        // opener does not carry over.
        setAttribute(Qt::WA_NoMouseReplay, opener->rect().contains(local));
    }
    QWidget::mousePressEvent(event);
}

// closed is emitted after every hide, whether an outside click or code hid the popover.
void SortPopover::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    emit closed();
}

} // namespace typlark::app
