// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/SettingsRow.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/Palette.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

// The label block is made without a parent and joins the outer layout below, which then owns it.
// setDetail runs before that while m_detailText is still null, so a given detail is always added.
SettingsRow::SettingsRow(const QString& label, const std::optional<QString>& detail, bool stacked,
                         InAppLinkHandler links, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_stacked(stacked)
    , m_links(std::move(links))
    , m_labelBlock(new QVBoxLayout)
{
    m_labelBlock->setContentsMargins(0, 0, 0, 0);
    m_labelBlock->setSpacing(3);
    m_labelText = new ui::TokenLabel(label, ui::Typo::body(), ui::Palette::ink, this);
    m_labelText->setWordWrap(true);
    m_labelBlock->addWidget(m_labelText);
    setDetail(detail);

    if (stacked) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(9);
        column->addLayout(m_labelBlock);
        m_stackedControls = new QVBoxLayout;
        m_stackedControls->setSpacing(6);
        column->addLayout(m_stackedControls);
    } else {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        row->addLayout(m_labelBlock, 1);
        m_controls = new QHBoxLayout;
        m_controls->setSpacing(8);
        // A fixed size keeps the controls at their size hint, so the label's stretch takes the
        // remaining width and wraps within it.
        m_controls->setSizeConstraint(QLayout::SetFixedSize);
        row->addLayout(m_controls, 0);
        row->setAlignment(m_controls, Qt::AlignTop);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void SettingsRow::addControl(QWidget* control)
{
    control->setParent(this);
    // Stacked controls sit under the label at full width and need no first-line alignment.
    if (m_stacked) {
        m_stackedControls->addWidget(control);
        return;
    }
    m_controls->addWidget(control, 0, Qt::AlignVCenter);
    alignFirstLines(control);
}

// Layouts get no first-line alignment, unlike single controls added through addControl.
void SettingsRow::addControlLayout(QLayout* layout)
{
    if (m_stacked) {
        m_stackedControls->addLayout(layout);
    } else {
        m_controls->addLayout(layout);
    }
}

void SettingsRow::setDetail(const std::optional<QString>& detail)
{
    // An unchanged detail keeps its widget. Any change replaces the widget rather than editing its
    // text, and the old one is deleted later.
    if (m_detailText && detail == m_detail) {
        return;
    }
    m_detail = detail;
    if (m_detailText) {
        m_labelBlock->removeWidget(m_detailText);
        m_detailText->deleteLater();
        m_detailText = nullptr;
    }
    if (detail) {
        m_detailText = new LinkedText(*detail, ui::Typo::caption(), ui::Palette::muted, m_links, this);
        m_labelBlock->addWidget(m_detailText);
    }
}

void SettingsRow::alignFirstLines(const QWidget* control)
{
    // Layouts cannot share a baseline across columns: centre the control on
    // the label's first line instead, which puts both texts on one line for
    // the kit's controls.
    const int line = QFontMetrics(ui::Typo::body()).height();
    // With a 17-pixel line and a 27-pixel control, the label moves down 5 and the control 0. With
    // an 11-pixel control, the control moves down 3 and the label 0.
    const int tall = control->sizeHint().height();
    const int labelInset = std::max(0, (tall - line) / 2);
    const int controlInset = std::max(0, (line - tall) / 2);
    QMargins labels = m_labelBlock->contentsMargins();
    // Insets only grow, so the tallest control added so far sets the label's offset.
    labels.setTop(std::max(labels.top(), labelInset));
    m_labelBlock->setContentsMargins(labels);
    QMargins controls = m_controls->contentsMargins();
    controls.setTop(std::max(controls.top(), controlInset));
    m_controls->setContentsMargins(controls);
}

} // namespace typlark::app
