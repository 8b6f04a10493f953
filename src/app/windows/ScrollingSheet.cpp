// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/ScrollingSheet.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/windows/SheetHost.h"
#include "ui/Palette.h"
#include "ui/ScrollFade.h"

namespace typlark::app {

ScrollingSheet::ScrollingSheet(int width, std::function<void()> dismiss, QWidget* parent,
                               std::function<void(QWidget* window)> windowFound)
    : SheetDialog(width, std::move(dismiss), parent)
{
    // The column has no margins or spacing, and SetNoConstraint stops the layout from sizing the
    // dialog itself, so refit alone decides the height.
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
    m_root->setSizeConstraint(QLayout::SetNoConstraint);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the sheet's fixed width, so horizontal scrolling is turned off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    ui::scrollFade(*m_scroll, ui::Palette::paper, 84);

    m_host = new SheetHost(*this,
                           [this, windowFound = std::move(windowFound)](QWidget* window, std::optional<int> height) {
                               if (windowFound) {
                                   windowFound(window);
                               }
                               if (height) {
                                   m_parentHeight = height;
                               }
                               refit();
                           });
    setDefaultAction([this] {
        // m_default is a QPointer, so a deleted button reads as null. A hidden or disabled default
        // does nothing on Return.
        if (m_default && m_default->isVisible() && m_default->isEnabled()) {
            m_default->click();
        }
    });
}

ScrollingSheet::~ScrollingSheet() = default;

void ScrollingSheet::showEvent(QShowEvent* event)
{
    // The base class runs first, so the focus is set before the height is fitted.
    SheetDialog::showEvent(event);
    // Polished now: the sizes are the real ones.
    refit();
}

void ScrollingSheet::setDefaultButton(QAbstractButton* button)
{
    m_default = button;
}

QAbstractButton* ScrollingSheet::defaultButton() const
{
    return m_default;
}

void ScrollingSheet::refit()
{
    // With no known parent height, SheetHost::tallest decides the limit from nullopt.
    fitHeight(*m_scroll, SheetHost::tallest(m_parentHeight));
}

} // namespace typlark::app
