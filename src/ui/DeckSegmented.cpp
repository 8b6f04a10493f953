// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DeckSegmented.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QtMath>

#include "ui/DynamicColor.h"
#include "ui/FieldFrame.h"
#include "ui/FocusRing.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/Typo.h"

namespace typlark::ui {

namespace {

// The chosen fill is the light accent in both appearances.
constexpr DynamicColor kChosenFill = fixedColor(0x1A6FE8);

// A 1 × 14 vertical line between two neighbouring segments; mouse events pass through it to the
// widget beneath.
class SegmentDivider : public QWidget {
public:
    explicit SegmentDivider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(1, 14);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setShown(bool shown)
    {
        m_shown = shown;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_shown) {
            return; // keeps its slot, so the segments never move
        }
        QPainter p(this);
        // Drawn in the control colour at 70 % opacity.
        p.fillRect(rect(), withOpacity(tokenColor(*this, Palette::control), 0.7));
    }

private:
    bool m_shown = true;
};

} // namespace

// One clickable label of the row; it is not checkable, so which segment is chosen lives in
// DeckSegmented's selection and reaches it through setChosen.
class DeckSegment : public QAbstractButton {
public:
    DeckSegment(const QString& title, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(title);
        setAccessibleName(title);
        setCheckable(false);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumHeight(24);
    }
    void setChosen(bool chosen)
    {
        m_chosen = chosen;
        // The chosen label uses a heavier font, so its size hint grows; updateGeometry asks the
        // layout to measure again.
        updateGeometry();
        update();
    }
    bool chosen() const { return m_chosen; }
    QFont labelFont() const { return m_chosen ? Typo::font(12.5, QFont::DemiBold) : Typo::smallMedium(); }
    // Width is the label's text width in the current font plus 12 pixels of padding, rounded up;
    // the height is fixed at 24.
    QSize sizeHint() const override { return {qCeil(textWidth(labelFont(), text()) + 12), 24}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_chosen) {
            // The fill resolves the light accent whatever the widget's appearance, so the white
            // label stays readable on it in a dark appearance too.
            fillRounded(p, rect(), 5, resolve(kChosenFill, Appearance::Light));
        }
        // The focus ring is told whether the segment is filled, so a chosen segment gets the ring
        // meant for filled controls.
        paintFocusRing(p, *this, rect(), 5, m_chosen);
        p.setFont(labelFont());
        p.setPen(m_chosen ? QColor(Qt::white) : tokenColor(*this, Palette::ink));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }

private:
    bool m_chosen = false;
};

DeckSegmented::DeckSegmented(const QString& name, std::vector<Option> options, const QVariant& selection, int width,
                             QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_selection(selection)
{
    setAccessibleName(name);
    setFixedWidth(width);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    // A divider goes before every segment but the first, so n options give n-1 dividers and
    // divider i-1 sits between segments i-1 and i, as refresh expects.
    for (int i = 0; i < int(m_options.size()); ++i) {
        if (i > 0) {
            auto* divider = new SegmentDivider(this);
            m_dividers.push_back(divider);
            row->addWidget(divider, 0, Qt::AlignVCenter);
        }
        auto* segment = new DeckSegment(m_options[i].title, this);
        // The index is captured by value, so each segment reports its own position.
        connect(segment, &QAbstractButton::clicked, this, [this, i] { choose(i); });
        m_segments.push_back(segment);
        // Stretch 1 with the segments' Expanding policy shares the fixed width among them.
        row->addWidget(segment, 1);
    }
    setFixedHeight(28);
    refresh();
}

bool DeckSegmented::isSelected(int index) const
{
    // Values are compared with QVariant equality: a selection that matches no option leaves every
    // segment unchosen, and options with equal values are all chosen together.
    return index >= 0 && index < count() && m_options[index].value == m_selection;
}

void DeckSegmented::setSelection(const QVariant& value)
{
    m_selection = value;
    refresh();
}

// Reached only from a segment click; unlike setSelection it emits, even when the already chosen
// segment is clicked again.
void DeckSegmented::choose(int index)
{
    m_selection = m_options[index].value;
    refresh();
    emit selectionChanged(m_selection);
}

void DeckSegmented::refresh()
{
    for (int i = 0; i < count(); ++i) {
        m_segments[i]->setChosen(isSelected(i));
        m_segments[i]->setAccessibleDescription(isSelected(i) ? tr("selected") : QString());
        if (i > 0) {
            // A divider shows only when neither neighbour is chosen, so no line touches the blue
            // fill; with three segments and the middle one chosen, both dividers hide.
            static_cast<SegmentDivider*>(m_dividers[i - 1])->setShown(!isSelected(i) && !isSelected(i - 1));
        }
    }
}

void DeckSegmented::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintFieldFrame(p, *this, rect(), 7);
}

} // namespace typlark::ui
