// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Masthead.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/Deck.h"
#include "ui/Hairline.h"
#include "ui/Kicker.h"
#include "ui/Palette.h"
#include "ui/TokenLabel.h"

namespace typlark::ui {

Masthead::Masthead(const QString& kicker, const QString& title, QWidget* trailing, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_row = new QHBoxLayout;
    m_row->setContentsMargins(0, 0, 0, 14);
    m_row->setSpacing(12);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(7);
    heading->addWidget(new Kicker(kicker, Deck::orangeInk, true, this), 0, Qt::AlignLeft);
    m_title = new TokenLabel(title, Deck::display(24), Palette::ink, this);
    heading->addWidget(m_title, 0, Qt::AlignLeft);
    m_row->addLayout(heading);
    // The spacer stays even without a trailing view, so the heading keeps
    // to the leading edge.
    m_row->addStretch(1);
    column->addLayout(m_row);
    column->addWidget(new Hairline(false, this));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setTrailing(trailing);
}

void Masthead::setTrailing(QWidget* trailing)
{
    if (m_trailing) {
        m_row->removeWidget(m_trailing);
        m_trailing->deleteLater();
    }
    m_trailing = trailing;
    if (trailing) {
        trailing->setParent(this);
        // Layouts cannot align on text baselines; the bottom edge is closest.
        m_row->addWidget(trailing, 0, Qt::AlignBottom);
    }
}

} // namespace typlark::ui
