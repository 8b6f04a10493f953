// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/FirstThatFits.h"

#include <QEvent>
#include <QLayout>

#include <algorithm>

namespace typlark::ui {

int firstThatFits(const std::vector<int>& widths, int room)
{
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (widths[i] <= room) {
            return static_cast<int>(i);
        }
    }
    // Falls back to the last arrangement; with an empty list this gives -1.
    return static_cast<int>(widths.size()) - 1;
}

FirstThatFits::FirstThatFits(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FirstThatFits::addArrangement(QWidget* arrangement)
{
    // The container becomes the parent, so the arrangements are deleted with it.
    arrangement->setParent(this);
    m_arrangements.push_back(arrangement);
    place();
    updateGeometry();
}

QWidget* FirstThatFits::arrangement(int index) const
{
    return index >= 0 && index < count() ? m_arrangements[static_cast<std::size_t>(index)] : nullptr;
}

int FirstThatFits::choose(int width) const
{
    std::vector<int> widths;
    widths.reserve(m_arrangements.size());
    for (QWidget* a : m_arrangements) {
        // An arrangement's width is the largest of its size hint, minimum size hint and minimum
        // width, so it fits only where it gets its full preferred width.
        widths.push_back(std::max({a->sizeHint().width(), a->minimumSizeHint().width(), a->minimumWidth()}));
    }
    return firstThatFits(widths, width);
}

QSize FirstThatFits::sizeHint() const
{
    // Reports the first, most preferred arrangement, so layouts offer the room it wants.
    return m_arrangements.empty() ? QSize() : m_arrangements.front()->sizeHint();
}

QSize FirstThatFits::minimumSizeHint() const
{
    if (m_arrangements.empty()) {
        return {};
    }
    const QWidget* last = m_arrangements.back();
    // The last arrangement's minimum width is the narrowest the container allows; the height is
    // the one for the current width.
    return {last->minimumSizeHint().width(), heightForWidth(width())};
}

int FirstThatFits::heightForWidth(int width) const
{
    const QWidget* a = arrangement(choose(width));
    if (!a) {
        return 0;
    }
    if (a->hasHeightForWidth()) {
        return a->heightForWidth(width);
    }
    // Arrangements without height-for-width take their hinted height, but at least their minimum
    // height.
    return std::max(a->sizeHint().height(), a->minimumHeight());
}

void FirstThatFits::place()
{
    const int chosen = choose(width());
    for (int i = 0; i < count(); ++i) {
        QWidget* a = m_arrangements[static_cast<std::size_t>(i)];
        if (i == chosen) {
            a->setGeometry(rect());
            a->setVisible(true);
        } else {
            a->setVisible(false);
        }
    }
    // Switching arrangements can change the height, so the parent layout is asked to measure
    // again; skipping it when the choice is unchanged avoids a layout loop.
    if (chosen != m_chosen) {
        m_chosen = chosen;
        updateGeometry();
    }
}

void FirstThatFits::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

bool FirstThatFits::event(QEvent* event)
{
    // A LayoutRequest arrives when a child's size hints change, which can change which arrangement
    // fits.
    if (event->type() == QEvent::LayoutRequest) {
        place();
        updateGeometry();
    }
    return QWidget::event(event);
}

} // namespace typlark::ui
