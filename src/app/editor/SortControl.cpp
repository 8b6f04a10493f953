// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/SortControl.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QtMath>

#include "app/editor/SortGlyphs.h"
#include "app/editor/SortPopover.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/Typo.h"

namespace typlark::app {

namespace {

// Each piece of the control is 22 px high. The key button is 7 + 9 + 4 = 20 px, plus 4 px and the
// key word's width unless compact.
constexpr int kHeight = 22;
constexpr qreal kRadius = 6;
constexpr qreal kGlyph = 9;
constexpr int kSpacing = 4;
constexpr int kLeading = 7;
constexpr int kTrailing = 4;

QFont keyFont()
{
    return ui::Typo::font(11, QFont::Medium);
}

QString keyWord(core::SortKey key)
{
    // The UTF-8 conversion is given the size explicitly, so the text needs no terminating zero.
    return QString::fromUtf8(core::word(key).data(), static_cast<int>(core::word(key).size()));
}

QString directionText(core::SortKey key, bool ascending)
{
    const auto text = core::directionWord(key, ascending);
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// The first button: the arrows and, unless compact, the key word.
class SortKeyButton final : public QAbstractButton {
public:
    explicit SortKeyButton(SortControl& chip)
        : QAbstractButton(&chip)
        , m_chip(chip)
    {
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override
    {
        // For example, a key word 30.2 px wide gives 20 + 4 + 30.2 = 54.2, which qCeil rounds to
        // 55.
        qreal width = kLeading + kGlyph + kTrailing;
        if (!m_chip.compact()) {
            width += kSpacing + ui::textWidth(keyFont(), keyWord(m_chip.spec().key));
        }
        return {qCeil(width), kHeight};
    }
    // Matching the size hint keeps the layout from squeezing the button.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The 9 px arrows sit 7 px from the left, centred vertically.
        const QRectF glyph(kLeading, (height() - kGlyph) / 2.0, kGlyph, kGlyph);
        sortGlyphs::paintArrows(p, glyph, ui::tokenColor(*this, ui::Palette::muted), 1.4);
        if (!m_chip.compact()) {
            p.setFont(keyFont());
            p.setPen(ui::tokenColor(*this, ui::Palette::ink));
            const QRectF text(glyph.right() + kSpacing, 0, width() - glyph.right() - kSpacing, height());
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, keyWord(m_chip.spec().key));
        }
    }

private:
    SortControl& m_chip;
};

// The second button: the direction triangle.
class FlipButton final : public QAbstractButton {
public:
    explicit FlipButton(SortControl& chip)
        : QAbstractButton(&chip)
        , m_chip(chip)
    {
        setCursor(Qt::PointingHandCursor);
    }

    // A 22 px square holding the centred triangle.
    QSize sizeHint() const override { return {kHeight, kHeight}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRectF glyph((width() - kGlyph) / 2.0, (height() - kGlyph) / 2.0, kGlyph, kGlyph);
        sortGlyphs::paintTriangle(p, glyph, m_chip.spec().ascending, ui::tokenColor(*this, ui::Palette::accent));
    }

private:
    SortControl& m_chip;
};

} // namespace

// The spec lives behind the getter and setter, so the control keeps no copy of its own. Both
// buttons sit in one row with no margins or gaps.
SortControl::SortControl(Getter get, Setter set, bool compact, QWidget* parent)
    : QWidget(parent)
    , m_get(std::move(get))
    , m_set(std::move(set))
    , m_compact(compact)
{
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sortButton = new SortKeyButton(*this);
    m_flipButton = new FlipButton(*this);
    row->addWidget(m_sortButton);
    row->addWidget(m_flipButton);
    // The key button toggles the popover.
    connect(m_sortButton, &QAbstractButton::clicked, this, [this] { setOpen(!isOpen()); });
    connect(m_flipButton, &QAbstractButton::clicked, this, &SortControl::flip);
    refresh();
}

SortControl::~SortControl() = default;

void SortControl::setSpec(const core::SortSpec& spec)
{
    // The spec is written through the setter, then the buttons are refreshed and specEdited is
    // emitted, even when the spec is unchanged.
    m_set(spec);
    refresh();
    emit specEdited();
}

void SortControl::flip()
{
    setSpec(spec().flipped());
}

void SortControl::choose(core::SortKey key)
{
    if (key == spec().key) {
        return;
    }
    // Picking a different key resets the direction to that key's default. The current key is
    // ignored.
    setSpec({key, core::defaultAscending(key)});
}

bool SortControl::isOpen() const
{
    return m_popover && m_popover->isVisible();
}

void SortControl::setOpen(bool open)
{
    if (open == isOpen()) {
        return;
    }
    if (!open) {
        // The popover deletes itself on close, through the WA_DeleteOnClose flag set when it
        // opens.
        m_popover->close();
        return;
    }
    m_popover = new SortPopover(*this);
    m_popover->setAttribute(Qt::WA_DeleteOnClose);
    // Repaints when the popover closes, since the chip's fill depends on its state.
    connect(m_popover, &SortPopover::closed, this, [this] { update(); });
    m_popover->adjustSize();
    // Under the chip, centred on it, kept on its screen.
    QPoint at = mapToGlobal(QPoint(width() / 2 - m_popover->width() / 2, height() + 4));
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // The max keeps the upper bound no lower than the lower one for a popover wider than the
        // screen. For example, with area.right() at 1919 and a popover 300 px wide, x is capped at
        // 1619.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - m_popover->width())));
    }
    m_popover->move(at);
    m_popover->show();
    update();
}

void SortControl::refresh()
{
    const core::SortSpec current = spec();
    // When compact, the tooltip names the key, because the word is not shown.
    m_sortButton->setToolTip(sortHelp(current, m_compact));
    m_sortButton->setAccessibleName(
        QStringLiteral("Sort by %1, %2").arg(keyWord(current.key), directionText(current.key, current.ascending)));
    m_flipButton->setToolTip(flipHelp(current));
    m_flipButton->setAccessibleName(QStringLiteral("Flip to %1").arg(flipHelp(current)));
    // The key word's width may have changed, so the geometry is updated before adjustSize.
    m_sortButton->updateGeometry();
    adjustSize();
    update();
    m_sortButton->update();
    m_flipButton->update();
    if (m_popover) {
        m_popover->update();
    }
}

QString SortControl::sortHelp(const core::SortSpec& spec, bool compact)
{
    if (compact) {
        return QStringLiteral("Sorted by %1. Sort by something else").arg(keyWord(spec.key));
    }
    return QStringLiteral("Sort by something else");
}

QString SortControl::flipHelp(const core::SortSpec& spec)
{
    // Names the direction that flipping would give.
    return directionText(spec.key, !spec.ascending);
}

void SortControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // Filled in the selection colour when isHighlighted() holds, otherwise in the field colour,
    // and always outlined in the control colour.
    ui::fillRounded(p, r, kRadius,
                    ui::tokenColor(*this, isHighlighted() ? ui::Palette::selection : ui::Palette::field));
    ui::strokeInside(p, r, kRadius, ui::tokenColor(*this, ui::Palette::control));
}

void SortControl::enterEvent(QEnterEvent* event)
{
    // Records hover for painting and repaints at once.
    m_hovering = true;
    update();
    QWidget::enterEvent(event);
}

void SortControl::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}

} // namespace typlark::app
